// The description builder's lint with the product's view classes registered: a planted unknown
// class or attribute is reported, and so is a view that needs a page controller outside every
// sub-controller.
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionLint.h"
#include "source/GUI/Views/NorvaViewCreators.h"

#include <gtest/gtest.h>

using namespace vgui;

namespace {

// Pastes the children into a one-template JSON description, parses it and returns the findings of
// both lints in one list, the general lint's first and the page-controller lint's after them.
// containerAttributes lands straight after the size attribute, so it has to bring its own leading
// comma, as in `, "sub-controller": "Page"`.
std::vector<std::string> lint(const std::string& children, const std::string& containerAttributes = "")
{
    // Runs on each call, so registering has to bear repetition; the lint needs the product classes
    // known before it looks at the description.
    registerNorvaViewCreators();
    UIDescription description;
    const std::string text =
        R"({"vstgui-ui-description": {"version": "1", "templates": {"T": {"attributes": {"class": "CViewContainer", "size": "100, 100")" +
        containerAttributes + R"(}, "children": {)" + children + "}}}}}";
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns the problems.
    EXPECT_TRUE(description.parse(text)) << description.getParseError();
    auto problems = lintUIDescription(description);
    for (auto& problem : lintNorvaViewListeners(description))
        problems.push_back(problem);
    return problems;
}

}  // namespace

TEST(NorvaViewLint, UnknownProductClassesAndAttributesAreReported)
{
    const struct
    {
        const char* children;
        const char* problem;  // null: clean
    } cases[] = {
        {R"("ColorView": {"attributes": {"class": "ColorView", "fillColor": "#ff0000ff"}})", nullptr},
        {R"("ColorView": {"attributes": {"class": "ColourView"}})", "unknown class \"ColourView\""},
        {R"("ColorView": {"attributes": {"class": "ColorView", "fillColour": "#ff0000ff"}})",
         "unknown attribute \"fillColour\" of ColorView"},
        {R"("ImageView": {"attributes": {"class": "ImageView", "url": "https://example.org"}})",
         "unknown attribute \"url\" of ImageView"},
        {R"("HoverView": {"attributes": {"class": "HoverView", "fillColor": "NoSuchColour"}})",
         "unknown colour \"NoSuchColour\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.children);
        const auto problems = lint(c.children);
        if (!c.problem) {
            // The streamed front() is evaluated only when the expectation fails, so it never
            // touches an empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        // Exactly one problem: a second finding for the same mistake fails too. Being fatal, it
        // also keeps front() below off an empty list.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
    }
}

TEST(NorvaViewLint, AViewThatNeedsAPageControllerIsRefusedOutsideEverySubController)
{
    // Class and attribute are both valid here, so the missing controller is the one thing left to
    // report.
    const std::string link =
        R"("LinkButton": {"attributes": {"class": "LinkButton", "url": "https://example.org"}})";
    const auto outside = lint(link);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_NE(outside.front().find("LinkButton needs a page controller"), std::string::npos)
        << outside.front();
    // A sub-controller on the template's own container covers its children.
    EXPECT_TRUE(lint(link, R"(, "sub-controller": "Page")").empty());
    // Here the root has no sub-controller and the container between it and the button does, so the
    // lint has to follow the nesting and not just look at the root.
    const std::string nested =
        R"("CViewContainer": {"attributes": {"class": "CViewContainer", "sub-controller": "Page"}, "children": {)" +
        link + "}}";
    EXPECT_TRUE(lint(nested).empty());
}
