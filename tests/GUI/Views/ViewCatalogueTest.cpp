// The catalogue of the editor's own view classes against the registered creators: every
// registered creator matches its row, and the rows of classes not built yet are listed.
#include "ViewCatalogue.h"
#include "ViewTestSupport.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellViewCreator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

using namespace vgui;
using view_catalogue::Kind;
using view_catalogue::Row;

namespace {

// The result points into the catalogue's own vector, so it is not to be freed. Null means that no
// row bears the name, which callers must check.
const Row* rowOf(const std::string& name)
{
    for (const auto& row : view_catalogue::rows())
        if (name == row.name)
            return &row;
    return nullptr;
}

// The toolkit's creators that catalogue rows name as their base.
const std::set<std::string> kToolkitBases = {"CAnimKnob",
                                             "CKnob",
                                             "CSlider",
                                             "CHorizontalSwitch",
                                             "CVerticalSwitch",
                                             "CRockerSwitch",
                                             "CKickButton",
                                             "COnOffButton",
                                             "COptionMenu",
                                             "CParamDisplay",
                                             "CTextEdit",
                                             "CTextLabel",
                                             "CMultiLineTextLabel",
                                             "CScrollView",
                                             "CControl",
                                             "CView",
                                             "UIViewSwitchContainer",
                                             "CViewContainer"};

// A description whose colour table names every initial colour of the catalogue: a literal one by
// its own text, a named one with a value of its own, so that every initial colour reads back as
// the text the catalogue gives.
std::string catalogueDescription()
{
    // Keyed by the initial text, so a colour used by several rows is entered once.
    std::map<std::string, std::string> colours;
    // Gives each named colour a value of its own. The getter finds names by value, and two names
    // with one value would both read back as the first.
    int next = 1;
    for (const auto& row : view_catalogue::rows())
        for (const auto& a : row.attributes)
            if (a.kind == Kind::Colour && a.initial && !colours.contains(a.initial)) {
                // Room for "#", eight hex digits and the terminating NUL. The counter fills the
                // first two bytes: 1 gives "#00011103", and 65535 is the last value that fits.
                char value[10];
                std::snprintf(value, sizeof(value), "#%02x%02x%02x%02x", next / 256, next % 256, 17, 3);
                // A literal colour is entered under its own text, for example "#rrggbbaa" as both
                // name and value, so reading it back yields that text.
                colours[a.initial] = a.initial[0] == '#' ? a.initial : value;
                ++next;
            }
    std::string text =
        R"({"vstgui-ui-description": {"version": "1", "control-tags": {"Volume": "42"}, "colors": {)";
    bool first = true;
    for (const auto& [name, value] : colours) {
        // Names go into the JSON unescaped, so an initial text in the catalogue must not contain a
        // quote or a backslash.
        text += (first ? "\"" : ", \"") + name + "\": \"" + value + "\"";
        first = false;
    }
    return text + R"(}, "templates": {}}})";
}

}  // namespace

// The totals are fixed numbers: whoever adds or removes a row or an attribute has to change them
// here too, so a row cannot vanish unnoticed.
TEST(ViewCatalogue, HoldsEveryNameOnceWithItsTablesAndBases)
{
    const auto& rows = view_catalogue::rows();
    EXPECT_EQ(rows.size(), 115u);
    std::set<std::string> names;
    size_t tables = 0;
    size_t records = 0;
    size_t longest = 0;
    std::string longestName;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
        // A search limited to position 0 is a "starts with" test: the chain of ColorView must
        // begin with "ColorView <- ".
        EXPECT_EQ(std::string(row.classes).rfind(std::string(row.name) + " <- ", 0), 0u)
            << "the class made bears the view name";
        std::set<std::string> attributeNames;
        for (const auto& a : row.attributes)
            EXPECT_TRUE(attributeNames.insert(a.name).second) << a.name << " twice";
        // Counts rows with at least one attribute: 68 of the 115, so 47 rows have an empty table.
        tables += row.attributes.empty() ? 0 : 1;
        records += row.attributes.size();
        // Strictly greater, so on a tie the earlier row keeps the title.
        if (row.attributes.size() > longest) {
            longest = row.attributes.size();
            longestName = row.name;
        }
    }
    EXPECT_EQ(tables, 68u);
    EXPECT_EQ(records, 308u);
    EXPECT_EQ(longest, 35u);
    EXPECT_EQ(longestName, "NoteGrid");
    // A second pass, because a base may be listed after the row that names it; all names must have
    // been gathered first.
    for (const auto& row : rows)
        EXPECT_TRUE(names.contains(row.base) || kToolkitBases.contains(row.base))
            << row.name << ": unknown base " << row.base;
}

// Each creator is checked three ways: its names, base and attribute types against the row, then a
// view built from a template under a page controller, then a bare view made by create alone. Only
// registered creators are visited, so rows still pending do not fail here.
TEST(ViewCatalogue, EveryRegisteredCreatorMatchesItsRow)
{
    registerNorvaViewCreators();
    UIDescription description;
    view_test::parseTestDescription(description, catalogueDescription());
    ASSERT_TRUE(description.isParsed()) << description.getParseError();

    for (const auto* creator : norvaViewCreators()) {
        const Row* row = rowOf(creator->getViewName());
        ASSERT_NE(row, nullptr) << creator->getViewName() << " has no row";
        SCOPED_TRACE(row->name);
        EXPECT_EQ(UIViewFactory::getViewCreator(row->name), creator);
        EXPECT_STREQ(creator->getBaseViewName(), row->base);

        IViewCreator::StringList names;
        EXPECT_TRUE(creator->getAttributeNames(names));
        // Stops the test on a mismatch, since the loop below indexes both lists with one counter.
        // The order has to agree as well as the names.
        ASSERT_EQ(names.size(), row->attributes.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i], row->attributes[i].name);
            EXPECT_EQ(creator->getAttributeType(names[i]),
                      view_catalogue::attrTypeOf(row->attributes[i].kind))
                << names[i];
        }

        // Construction under a page controller, checked on the built view.
        {
            // Two descriptions are at work: this one holds the template and the tag, the outer one
            // the colours that the page and the getters look up.
            UIDescription built;
            const std::string text =
                std::string(
                    R"({"vstgui-ui-description": {"version": "1", "control-tags": {"Volume": "42"},)"
                    R"( "templates": {"T": {"attributes": {"class": "CViewContainer", "size": "100, 100"},)"
                    R"( "children": {"V": {"attributes": {"class": ")") +
                row->name + R"(", "origin": "10, 20", "size": "30, 40", "control-tag": "Volume"}}}}}}})";
            view_test::parseTestDescription(built, text);
            // The page answers colours from the catalogue's description.
            view_test::FakePageController page(description);
            auto* container = built.createView("T", &page);
            ASSERT_NE(container, nullptr) << built.getCreateError();
            auto* made = container->asViewContainer()->getView(0);
            // Origin 10, 20 plus size 30, 40 gives the corner 40, 60.
            EXPECT_EQ(made->getViewSize(), CRect(10, 20, 40, 60));
            const std::string construction = row->construction;
            // Colours a view asks its page for by name start as the page's colours.
            if (!row->namedColours.empty())
                for (const auto& a : row->attributes) {
                    // When the catalogue gives no initial text, the getter must leave this marker
                    // standing, although the creator still answers true.
                    std::string text = "no text";
                    EXPECT_TRUE(creator->getAttributeValue(made, a.name, text, &description)) << a.name;
                    EXPECT_EQ(text, a.initial ? a.initial : "no text") << a.name;
                }
            // Listener and tag can be read back only from controls; for other views these checks
            // are passed over.
            if (auto* control = dynamic_cast<CControl*>(made)) {
                if (construction.find("sub-controller of L") != std::string::npos) {
                    EXPECT_EQ(control->getListener(), &page);
                }
                // The wording of the catalogue's construction text switches this check on: "R, L,
                // T" contains ", T", so the tag must have arrived. Rewording a row can silently
                // turn the check off.
                if (construction.find(", T") != std::string::npos) {
                    EXPECT_EQ(control->getTag(), 42);
                }
            }
            // Released while the page and the description still exist, since the views may point
            // to both.
            container->forget();
        }

        // Initial values read back as the catalogue writes them (without a page for views that
        // take no colours from it).
        auto view = owned(creator->create(UIAttributes(), &description));
        // Made without attributes, apply or a controller, so what is read below are the
        // constructor's own values.
        ASSERT_TRUE(view);
        // Without a page these views could not ask for their colours; their initial values were
        // already checked on the view built above.
        if (!row->namedColours.empty())
            continue;
        for (const auto& a : row->attributes) {
            std::string text = "no text";
            EXPECT_TRUE(creator->getAttributeValue(view, a.name, text, &description)) << a.name;
            EXPECT_EQ(text, a.initial ? a.initial : "no text") << a.name;
        }
    }
}

// Pending rows do not fail the test, they are only reported. What must hold is that each row is
// either registered by the editor or unknown to the factory.
TEST(ViewCatalogue, PendingRowsAreListed)
{
    registerNorvaViewCreators();
    std::string pending;
    size_t count = 0;
    for (const auto& row : view_catalogue::rows())
        if (!dynamic_cast<const VellViewCreatorBase*>(UIViewFactory::getViewCreator(row.name))) {
            // The counter is still 0 for the first name, so no comma precedes it, and it is raised
            // in the same step.
            pending += std::string(count++ ? ", " : "") + row.name;
            // A row not registered must not be taken by another creator either.
            EXPECT_EQ(UIViewFactory::getViewCreator(row.name), nullptr) << row.name;
        }
    // Pending and registered together must make up the whole catalogue. A registered creator
    // without a row would push the sum above the number of rows.
    EXPECT_EQ(count + norvaViewCreators().size(), view_catalogue::rows().size());
    // Stored with the test's result, so the list also reaches a report file when one is written.
    RecordProperty("pending", pending);
    std::printf("pending view classes (%zu): %s\n", count, pending.c_str());
}
