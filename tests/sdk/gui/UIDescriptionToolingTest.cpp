// Writing descriptions from code and checking them both ways.
#include "DrawTestSupport.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/uidesc/UIDescriptionLint.h"

#include <zstd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vgui;
using namespace vgui::testing;

namespace {

// Writes a small editor description in code, then checks the text in both directions: it must
// parse, build views and render, and the lint must accept it as it is and object to each planted
// mistake. One helper returns a fresh builder per call, so the tests can add to it without
// affecting each other. That helper has to stay free of lint problems, because the lint test
// expects exactly one message per plant.
constexpr CPoint kEditorSize{1190, 740};
const CColor kPanel{28, 30, 36, 255};
constexpr int32_t kCutoffTag = 410000001;

// A small editor: the empty frame, the dialog overlay and a skeleton page.
UIDescriptionBuilder editorDescription()
{
    UIDescriptionBuilder b;
    // Panel, Accent and Cutoff are each used by a template below, since the lint reports unused
    // colours and tags; the two custom entries are referred to by no template and draw no
    // complaint.
    b.color("Panel", kPanel)
        .color("Accent", {90, 200, 255, 255})
        .font("Barlow-Condensed-13", "Barlow Condensed", 13)
        .tag("Cutoff", kCutoffTag)
        .custom("FocusDrawing")
        .custom("VellVST3Editor");
    b.tpl(
        "Empty",
        view("CViewContainer").size(kEditorSize.x, kEditorSize.y).attr("background-color", "~ BlackCColor"));
    // The inner box is centred: (1190 - 808) / 2 = 191 and (740 - 404) / 2 = 168.
    b.tpl("Dialog", view("CViewContainer")
                        .size(kEditorSize.x, kEditorSize.y)
                        .attr("transparent", true)
                        .add(view("CViewContainer")
                                 .at(191, 168)
                                 .size(808, 404)
                                 .attr("opacity", 0.99)
                                 .attr("background-color", "Panel")));
    auto page = view("CViewContainer").size(kEditorSize.x, kEditorSize.y).attr("background-color", "Panel");
    // Left edges fall at 20, 80 and 140, leaving 20 between knobs that are 40 wide.
    for (int i = 0; i < 3; ++i)
        page.add(view("CKnob")
                     .at(20 + 60 * i, 20)
                     .size(40, 40)
                     .attr("control-tag", "Cutoff")
                     .attr("corona-color", "Accent")
                     .attr("corona-drawing", true));
    // The quotes in the title make the writer escape them, or the JSON would no longer parse.
    page.add(view("CTextLabel")
                 .at(20, 70)
                 .size(160, 20)
                 .attr("title", "Filter \"A\"")
                 .attr("font", "Barlow-Condensed-13"));
    b.tpl("NorvaGUI", page);
    return b;
}

}  // namespace

TEST(UIDescriptionToolingTest, TheBuilderWritesADescriptionThatBuildsAndPassesTheLint)
{
    const std::string text = editorDescription().write();
    // Two separately built descriptions are compared, so output that followed addresses could
    // differ here.
    EXPECT_EQ(text, editorDescription().write()) << "deterministic";
    UIDescription description;
    ASSERT_TRUE(description.parse(text)) << description.getParseError() << "\n" << text;
    EXPECT_EQ(description.getTemplateNames(), (std::vector<std::string>{"Empty", "Dialog", "NorvaGUI"}));
    EXPECT_EQ(lintUIDescription(description), std::vector<std::string>{});

    auto* empty = description.createView("Empty", nullptr);
    ASSERT_TRUE(empty) << description.getCreateError();
    EXPECT_EQ(empty->getViewSize(), CRect(0, 0, 1190, 740));
    empty->forget();

    auto* dialog = description.createView("Dialog", nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->asViewContainer()->getView(0)->getViewSize(), CRect(191, 168, 999, 572));
    dialog->forget();

    // The skeleton's three knobs keep their order; it renders headless.
    FrameHarness h(kEditorSize);
    auto* page = description.createView("NorvaGUI", nullptr);
    ASSERT_TRUE(page);
    // The harness gets the page here; unlike the two views above, the test does not forget it
    // afterwards.
    h.add(page);
    const auto& children = page->asViewContainer()->getChildren();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[2]->getViewSize().left, 140.);
    EXPECT_EQ(dynamic_cast<CControl*>(children[0].get())->getTag(), kCutoffTag);
    auto image = readImage(*h.render());
    // The point lies clear of the knobs, which end at y 60, and the label, which ends at y 90, so
    // the page background shows.
    EXPECT_TRUE(probeIs(image, 600, 400, kPanel));

    // As shipped: one zstd frame well under 3 MiB.
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 19));
    // This measures the first frame alone, so equality with the whole buffer rules out a second
    // frame or trailing bytes.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size());
    // The size is read from the frame header without decompressing. Zstd reports an unknown size
    // or an error as a huge number, which would also fail this limit.
    EXPECT_LE(ZSTD_getFrameContentSize(frame.data(), frame.size()), CompressedDescription::kMaxSize);
}

TEST(UIDescriptionToolingTest, TheLintFindsUnknownAndUnusedNames)
{
    const struct
    {
        const char* name;
        std::function<void(UIDescriptionBuilder&)> plant;
        const char* problem;
    } cases[] = {
        {"unknown tag",
         [](UIDescriptionBuilder& b) {
             b.tpl("Bad", view("CKnob").size(10, 10).attr("control-tag", "NoSuchTag"));
         },
         "unknown control tag \"NoSuchTag\" in \"control-tag\" at templates/Bad"},
        {"unknown class", [](UIDescriptionBuilder& b) { b.tpl("Bad", view("CNoSuchView")); },
         "unknown class \"CNoSuchView\" at templates/Bad"},
        {"unknown attribute",
         [](UIDescriptionBuilder& b) { b.tpl("Bad", view("CView").attr("colour", "Panel")); },
         "unknown attribute \"colour\" of CView at templates/Bad"},
        {"unknown colour",
         [](UIDescriptionBuilder& b) {
             // Panel stays used by the other templates, so the misspelling gives an unknown colour
             // and no unused one.
             b.tpl("Bad", view("CViewContainer").attr("background-color", "Panle"));
         },
         "unknown colour \"Panle\""},
        {"unknown font",
         [](UIDescriptionBuilder& b) { b.tpl("Bad", view("CTextLabel").attr("font", "Barlow-99")); },
         "unknown font \"Barlow-99\""},
        {"unknown bitmap",
         [](UIDescriptionBuilder& b) { b.tpl("Bad", view("CView").attr("bitmap", "knob")); },
         "unknown bitmap \"knob\""},
        {"unknown template",
         [](UIDescriptionBuilder& b) {
             b.tpl("Bad", view("CViewContainer").add(view("CView").attr("template", "Nope")));
         },
         "unknown template \"Nope\""},
        {"unused colour", [](UIDescriptionBuilder& b) { b.color("Forgotten", kRedCColor); },
         "colour \"Forgotten\" is defined but never used"},
        {"unused tag", [](UIDescriptionBuilder& b) { b.tag("Spare", 5); },
         "control tag \"Spare\" is defined but never used"},
    };
    for (const auto& c : cases) {
        auto builder = editorDescription();
        c.plant(builder);
        UIDescription description;
        // Parsing does not resolve names, so a description with a wrong one still gets this far.
        ASSERT_TRUE(description.parse(builder.write())) << c.name;
        auto problems = lintUIDescription(description);
        ASSERT_EQ(problems.size(), 1u) << c.name << ": " << (problems.empty() ? "" : problems[0]);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }

    // A name only the code asks for counts as used.
    auto builder = editorDescription();
    // Nothing in the templates uses this colour; without the list passed to the lint it would be
    // reported just as Forgotten is above.
    builder.color("CodeOnly", kRedCColor);
    UIDescription description;
    ASSERT_TRUE(description.parse(builder.write()));
    EXPECT_EQ(lintUIDescription(description, {"CodeOnly"}), std::vector<std::string>{});
}
