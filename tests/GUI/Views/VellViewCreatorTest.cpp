// The creators of the editor's own views: what `create` gathers from a node, and the text forms
// of every attribute kind both ways, malformed and hostile texts included.
#include "ViewTestSupport.h"

#include "sdk/gui/uidesc/UIViewFactory.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/ImageView.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellViewCreator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace vgui;
using view_test::FakePageController;

namespace {

// A view with a member of every kind.
class ProbeView : public CView
{
public:
    // Stores what the creator passes in, so that a test can compare the listener and tag with what
    // it expected to arrive.
    ProbeView(const CRect& size, IVellControlListener* listener, int32_t tag)
        : CView(size), listener(listener), tag(tag)
    {}

    // A plain pointer that is only compared; the probe neither owns the listener nor calls it.
    IVellControlListener* listener;
    int32_t tag;
    bool flag = false;
    // These defaults are what a refused text must leave behind. They differ from zero, so a setter
    // wrongly called with an empty result would show.
    int32_t count = 7;
    float ratio = 0.5f;
    double width = 2.;
    std::string text = "x";
    CColor colour{1, 2, 3, 4};
    CFontDesc* font = nullptr;
    CBitmap* bitmap = nullptr;
    CPoint point{1., 1.};
    // 5 and not -1, because -1 is what an unknown tag name stores: the two outcomes "not set" and
    // "set to an unknown tag" stay apart.
    int32_t selected = 5;
};

using Probe = VellViewCreator<ProbeView>;

// Built once on first use and kept until the program ends, so each call gives the same object. One
// test registers it with the view factory by reference and later unregisters it, which relies on
// that one address. The order of the records below is the order getAttributeNames must report.
const Probe& probeCreator()
{
    static const Probe creator(
        "ProbeView", "CView",
        {
            SimpleAttribute<ProbeView, bool>(
                "flag", [](const ProbeView& v) { return v.flag; }, [](ProbeView& v, bool b) { v.flag = b; }),
            SimpleAttribute<ProbeView, int32_t>(
                "count", [](const ProbeView& v) { return v.count; },
                [](ProbeView& v, int32_t n) { v.count = n; }),
            SimpleAttribute<ProbeView, float>(
                "ratio", [](const ProbeView& v) { return v.ratio; },
                [](ProbeView& v, float f) { v.ratio = f; }),
            SimpleAttribute<ProbeView, double>(
                "width", [](const ProbeView& v) { return v.width; },
                [](ProbeView& v, double d) { v.width = d; }),
            StringAttribute<ProbeView>(
                "text", [](const ProbeView& v) -> const std::string& { return v.text; },
                [](ProbeView& v, const std::string& t) { v.text = t; }),
            ColorAttribute<ProbeView>(
                "colour", [](const ProbeView& v) { return v.colour; },
                [](ProbeView& v, const CColor& c) { v.colour = c; }),
            FontAttribute<ProbeView>(
                "Font", [](const ProbeView& v) { return v.font; },
                [](ProbeView& v, CFontDesc* f) { v.font = f; }),
            BitmapAttribute<ProbeView>(
                "bitmap", [](const ProbeView& v) { return v.bitmap; },
                [](ProbeView& v, CBitmap* b) { v.bitmap = b; }),
            PointAttribute<ProbeView>(
                "point", [](const ProbeView& v) -> const CPoint& { return v.point; },
                [](ProbeView& v, const CPoint& p) { v.point = p; }),
            TagAttribute<ProbeView>(
                "selected", [](const ProbeView& v) { return v.selected; },
                [](ProbeView& v, int32_t t) { v.selected = t; }),
        },
        [](const VellViewInputs& in) { return new ProbeView(in.rect, in.listener, in.tag); });
    return creator;
}

struct ProbeFixture : ::testing::Test
{
    // Fills the description whose names the tests look up, among them the tag Volume (42), the
    // font Label, the bitmap halves and the colours Blood, Crimson and Amber.
    ProbeFixture() { view_test::parseTestDescription(description); }

    // Runs both steps by hand: create hands the constructor only a rectangle, a listener and a
    // tag, and apply then calls the table's setters. The cast holds because this creator's factory
    // function makes a ProbeView. The view is released when the last shared pointer to it goes.
    SharedPointer<ProbeView> make(const UIAttributes& attributes = {})
    {
        auto view = owned(static_cast<ProbeView*>(probeCreator().create(attributes, &description)));
        probeCreator().apply(view, attributes, &description);
        return view;
    }
    // Sets one attribute only, so whatever else differs from the defaults was not caused by the
    // text under test.
    SharedPointer<ProbeView> make(const std::string& name, const std::string& value)
    {
        UIAttributes attributes;
        attributes.setAttribute(name, value);
        return make(attributes);
    }
    // The getter's answer and text.
    std::pair<bool, std::string> read(ProbeView* view, const std::string& name)
    {
        // Asks the record itself and not getAttributeValue, because the two can differ: for a
        // colour without a name the record's getter answers false, while the creator's
        // getAttributeValue answers true.
        const Probe& creator = probeCreator();
        // A marker that no getter writes in these tests, so a getter that gives up without
        // touching the text can be recognised.
        std::string value = "untouched";
        const auto* record = [&]() -> const Probe::Attribute* {
            for (const auto& r : creator.table())
                if (name == r.name)
                    return &r;
            // A name that is not in the table gives a null record, which read turns into the
            // answer false with the marker text.
            return nullptr;
        }();
        const bool answered = record && record->get(*view, value, &description);
        return {answered, value};
    }

    UIDescription description;
};

std::string repeated(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace

TEST_F(ProbeFixture, SimpleKindsSetFromTheirTextFormsAndLeaveTheMemberOnAnythingElse)
{
    // The literal is split because "\07" would be read as a single octal escape. The length 6
    // (four characters, the NUL and the 7) is passed since the constructor would otherwise stop at
    // the NUL. A parser that stops there too would accept 0.25; the text must be refused whole.
    const std::string withNul("0.25\0"
                              "7",
                              6);
    // A one followed by 1,048,576 zeros: far beyond any double, so refused as a width, yet kept in
    // full as a text.
    const std::string megabyte = "1" + repeated('0', 1 << 20);
    // Spaces inside an integer are dropped, so " -6 1" is -61, while 2147483648 is one more than
    // an int32_t holds and is refused. An exponent is taken in "1.5e3" but not in "1e5" or
    // "1.5E3". Reading back gives six significant digits, so 1234567 comes back as 1.23457e+06 and
    // loses its last digit.
    const struct
    {
        const char* attribute;
        std::string text;
        bool sets;
        // Null stands for "the same text as was set", which spares the table a second copy of the
        // very long one.
        const char* readBack;  // the getter's text after the set (the default's when refused)
    } cases[] = {
        {"flag", "true", true, "true"},
        {"flag", "TRUE", false, "false"},
        {"flag", " true", false, "false"},
        {"flag", "true ", false, "false"},
        {"flag", "1", false, "false"},
        {"flag", "yes", false, "false"},
        {"count", "61", true, "61"},
        {"count", " -6 1", true, "-61"},
        {"count", "61.5", false, "7"},
        {"count", "+-3", false, "7"},
        {"count", "2147483648", false, "7"},
        {"count", "", false, "7"},
        {"ratio", "0.25", true, "0.25"},
        {"ratio", "1.5e3", true, "1500"},
        {"ratio", "1e5", false, "0.5"},
        {"ratio", "1.5E3", false, "0.5"},
        {"ratio", "1.0e39", false, "0.5"},  // a finite double but no float
        {"width", "1234567", true, "1.23457e+06"},
        {"width", "nan", false, "2"},
        {"width", "inf", false, "2"},
        {"width", "1.0e400", false, "2"},
        {"width", withNul, false, "2"},
        {"width", megabyte, false, "2"},
        {"width", "10, 4", false, "2"},
        {"point", "10, 4", true, "10, 4"},
        {"point", "12,4.5", true, "12, 4.5"},
        {"point", "30", false, "1, 1"},
        {"point", "1, 2, 3", false, "1, 1"},
        {"point", "1e5, 2", false, "1, 1"},
        {"text", "", true, ""},
        {"text", megabyte, true, nullptr},
    };
    for (const auto& c : cases) {
        // Cuts the text to 20 characters so that a failure does not print a megabyte.
        SCOPED_TRACE(std::string(c.attribute) + " = \"" + c.text.substr(0, 20) + "\"");
        auto fresh = make();
        auto view = make(c.attribute, c.text);
        const auto [answered, text] = read(view, c.attribute);
        EXPECT_TRUE(answered);
        if (c.readBack) {
            EXPECT_EQ(text, c.readBack);
        } else
            EXPECT_EQ(text, c.text);
        // A refused text must leave the same reading as a view that was given no attribute at all,
        // which ties the expected strings above to the real defaults.
        if (!c.sets) {
            EXPECT_EQ(text, read(fresh, c.attribute).second);
        }
    }
}

// Applying an empty attribute set must not call the setters with empty or zero values. The tag
// shows it best: a lookup of an empty name would turn 5 into -1.
TEST_F(ProbeFixture, AnAbsentAttributeKeepsTheConstructorsValues)
{
    auto view = make();
    EXPECT_EQ(view->count, 7);
    EXPECT_EQ(view->colour, CColor(1, 2, 3, 4));
    EXPECT_EQ(view->point, CPoint(1., 1.));
    EXPECT_EQ(view->selected, 5);
    EXPECT_EQ(view->text, "x");
}

// Hex digits may be of either case, but names may not: "amber" is not "Amber". Six digits mean
// full opacity, so #ff0000 has alpha 255. Any text that is neither a known name nor a complete hex
// form leaves the member alone.
TEST_F(ProbeFixture, ColoursResolveThroughTheDescriptionAndReadBackAsTheFirstEqualName)
{
    const struct
    {
        const char* text;
        CColor colour;  // {1, 2, 3, 4}: left as it was
        // The name is looked up by value, so the one that was set can be lost: "Crimson" equals
        // "Blood" and comes back as "Blood". The default {1, 2, 3, 4} has no name here, hence
        // false and the marker text.
        std::pair<bool, std::string> readBack;
    } cases[] = {
        {"#FF000080", {255, 0, 0, 128}, {true, "Blood"}},
        {"#ff000080", {255, 0, 0, 128}, {true, "Blood"}},
        {"Crimson", {255, 0, 0, 128}, {true, "Blood"}},
        {"#ff0000", {255, 0, 0, 255}, {true, "~ RedCColor"}},  // the toolkit's standard name
        {"Amber", {255, 191, 0, 255}, {true, "Amber"}},
        {"ff0000", {1, 2, 3, 4}, {false, "untouched"}},
        {"Unknown", {1, 2, 3, 4}, {false, "untouched"}},
        {"", {1, 2, 3, 4}, {false, "untouched"}},
        {"#ff00", {1, 2, 3, 4}, {false, "untouched"}},
        {"amber", {1, 2, 3, 4}, {false, "untouched"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto view = make("colour", c.text);
        EXPECT_EQ(view->colour, c.colour);
        EXPECT_EQ(read(view, "colour"), c.readBack);
    }
}

// Unlike numbers and colours, an unknown name is not refused here: the setter stores what the
// description answers, null for a font or bitmap and -1 for a tag.
TEST_F(ProbeFixture, FontsBitmapsAndTagsTakeTheDescriptionsAnswerForUnknownNames)
{
    auto font = make("Font", "Label");
    ASSERT_NE(font->font, nullptr);
    EXPECT_EQ(read(font, "Font"), std::make_pair(true, std::string("Label")));
    auto unknownFont = make("Font", "Nope");
    EXPECT_EQ(unknownFont->font, nullptr);
    EXPECT_EQ(read(unknownFont, "Font").first, false);
    // The key is case-sensitive: "font" is not this table's "Font".
    auto lowerCase = make("font", "Label");
    EXPECT_EQ(lowerCase->font, nullptr);

    auto bitmap = make("bitmap", "halves");
    ASSERT_NE(bitmap->bitmap, nullptr);
    EXPECT_EQ(read(bitmap, "bitmap"), std::make_pair(true, std::string("halves")));
    // Starts from a view that has a bitmap, so the null afterwards can only come from the empty
    // text.
    UIAttributes cleared;
    cleared.setAttribute("bitmap", "");
    probeCreator().apply(bitmap, cleared, &description);
    EXPECT_EQ(bitmap->bitmap, nullptr);
    // A missing bitmap is a valid state with the empty text as its form, so the getter answers
    // true; a missing font makes its getter answer false.
    EXPECT_EQ(read(bitmap, "bitmap"), std::make_pair(true, std::string()));
    EXPECT_EQ(make("bitmap", "missing")->bitmap, nullptr);

    auto tag = make("selected", "Volume");
    EXPECT_EQ(tag->selected, 42);
    EXPECT_EQ(read(tag, "selected"), std::make_pair(true, std::string("Volume")));
    auto unknownTag = make("selected", "Nope");
    // The default 5 is overwritten, which shows that the setter did run.
    EXPECT_EQ(unknownTag->selected, -1);
    EXPECT_EQ(read(unknownTag, "selected").first, false);
}

TEST_F(ProbeFixture, NumbersKeepTheDecimalPointUnderACommaLocale)
{
    // The global C++ locale with a decimal comma, and the C library's too where one is installed.
    struct CommaPoint : std::numpunct<char>
    {
        // With these three overrides a stream that follows the global locale would write 1234.5 as
        // "1.234,5" and read "0,25" as a quarter.
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it. Having no name, it leaves the C library's
    // locale as it was, which is why setlocale is called separately.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Takes the first locale that is installed. With none of them the test still runs, with only
    // the C++ side switched.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name))
            break;
    // All conversions run while the comma locale is in force. The checks come after it has been
    // put back, so that the test framework's own number printing is not affected.
    auto view = make("ratio", "0.25");
    const auto text = read(view, "ratio").second;
    auto comma = make("ratio", "0,25");
    // "1.234" would be 1234 if dots counted as thousands separators; as an integer text it must be
    // refused, leaving 7.
    auto thousands = make("count", "1.234");
    const auto large = read(make("width", "1234.5"), "width").second;
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_FLOAT_EQ(view->ratio, 0.25f);
    EXPECT_EQ(text, "0.25");
    EXPECT_FLOAT_EQ(comma->ratio, 0.5f);
    EXPECT_EQ(thousands->count, 7);
    EXPECT_EQ(large, "1234.5");
}

// The rectangle's far corner is origin plus size: 10 + 30 = 40 and 20 + 40 = 60. A missing or
// malformed origin or size counts as 0, 0 without spoiling the other one.
TEST_F(ProbeFixture, CreateBuildsTheRectangleFromOriginAndSizeAndResolvesTheTag)
{
    // A null text leaves the attribute out, which is not the same input as an empty one, though
    // for the tag both must give -1.
    const struct
    {
        const char* origin;
        const char* size;
        const char* tag;
        CRect rect;
        int32_t expectedTag;
    } cases[] = {
        {"10, 20", "30, 40", "Volume", CRect(10, 20, 40, 60), 42},
        {"10, 20", nullptr, "Nope", CRect(10, 20, 10, 20), -1},
        {"10, 20", "30", nullptr, CRect(10, 20, 10, 20), -1},
        {nullptr, "30, 40", "", CRect(0, 0, 30, 40), -1},
        {"1, 2, 3", "nan, 4", "Pan", CRect(0, 0, 0, 0), 7},
    };
    for (const auto& c : cases) {
        UIAttributes attributes;
        if (c.origin)
            attributes.setAttribute("origin", c.origin);
        if (c.size)
            attributes.setAttribute("size", c.size);
        if (c.tag)
            attributes.setAttribute("control-tag", c.tag);
        // apply is left out on purpose: the rectangle and the tag must already be right when the
        // constructor runs.
        auto view = owned(static_cast<ProbeView*>(probeCreator().create(attributes, &description)));
        EXPECT_EQ(view->getViewSize(), c.rect);
        EXPECT_EQ(view->tag, c.expectedTag);
        EXPECT_EQ(view->listener, nullptr) << "no controller is in force";
    }
}

TEST_F(ProbeFixture, TheListenerIsThePageControllerInForceAndNoneForOtherControllers)
{
    // The view is built from its class name here, so the factory has to know the probe's creator.
    // The registry is shared by the whole process, hence the unregistering at the end.
    UIViewFactory::registerViewCreator(probeCreator());
    UIDescription built;
    view_test::parseTestDescription(
        built, R"({"vstgui-ui-description": {"version": "1", "control-tags": {"Volume": "42"}, "templates": {
      "T": {"attributes": {"class": "CViewContainer", "size": "100, 100"}, "children": {
        "ProbeView": {"attributes": {"class": "ProbeView", "control-tag": "Volume"}}}}}}})");
    FakePageController page(built);
    // The controller passed to createView is in force while the tree is built, and the creator
    // takes the listener from it.
    auto* underPage = static_cast<CViewContainer*>(built.createView("T", &page));
    ASSERT_NE(underPage, nullptr) << built.getCreateError();
    auto* probe = static_cast<ProbeView*>(underPage->getView(0));
    EXPECT_EQ(probe->listener, &page);
    EXPECT_EQ(probe->tag, 42);

    // Answers itself too, but is no page controller.
    struct PlainController : IController
    {
        void valueChanged(CControl*) override {}
    } plain;
    auto* underPlain = static_cast<CViewContainer*>(built.createView("T", &plain));
    ASSERT_NE(underPlain, nullptr);
    EXPECT_EQ(static_cast<ProbeView*>(underPlain->getView(0))->listener, nullptr);
    // createView hands its caller a reference to the root view, which must be given back; the
    // children go with their container.
    underPage->forget();
    underPlain->forget();
    UIViewFactory::unregisterViewCreator(probeCreator());
}

TEST_F(ProbeFixture, TheQueriesAnswerForTheTableOnly)
{
    IViewCreator::StringList names;
    EXPECT_TRUE(probeCreator().getAttributeNames(names));
    // The names come in table order and cover this table only: nothing of the base view's
    // attributes is added.
    EXPECT_EQ(names, (IViewCreator::StringList{"flag", "count", "ratio", "width", "text", "colour", "Font",
                                               "bitmap", "point", "selected"}));
    EXPECT_EQ(probeCreator().getAttributeType("ratio"), IViewCreator::kFloatType);
    EXPECT_EQ(probeCreator().getAttributeType("selected"), IViewCreator::kTagType);
    EXPECT_EQ(probeCreator().getAttributeType("font"), IViewCreator::kUnknownType);
    EXPECT_EQ(probeCreator().getDisplayName(), std::string("ProbeView"));
    double low = 0.;
    double high = 0.;
    EXPECT_FALSE(probeCreator().getPossibleListValues("flag", names));
    EXPECT_FALSE(probeCreator().getAttributeValueRange("ratio", low, high));

    auto view = make();
    std::string value = "untouched";
    // A standard attribute is the base chain's to answer.
    EXPECT_FALSE(probeCreator().getAttributeValue(view, "control-tag", value, &description));
    EXPECT_EQ(value, "untouched");
    // A colour without a name: true all the same, the text left as it was.
    EXPECT_TRUE(probeCreator().getAttributeValue(view, "colour", value, &description));
    // The answer true therefore does not promise a text. A caller has to set the string beforehand
    // to notice that nothing was written.
    EXPECT_EQ(value, "untouched");
}

// The setters take a ProbeView, so the creator must check the view's real class before using them;
// otherwise "count" would be written into a ColorView's memory. Setting is passed over with the
// answer true, and only reading answers false.
TEST_F(ProbeFixture, AViewOfAnotherClassIsLeftAlone)
{
    auto other = owned(new ColorView(CRect(0, 0, 10, 10)));
    UIAttributes attributes;
    attributes.setAttribute("count", "3");
    EXPECT_TRUE(probeCreator().apply(other, attributes, &description));
    std::string value = "untouched";
    EXPECT_FALSE(probeCreator().getAttributeValue(other, "count", value, &description));
    EXPECT_EQ(value, "untouched");
}

// With no records nothing needs the description, so apply must also work when it is null. The name
// "bitmap" is unknown because the table is the only place the creator looks.
TEST(NorvaViewCreators, AnEmptyTableAnswersTrueWithNoNamesAndTheUnknownKind)
{
    registerNorvaViewCreators();
    const auto* imageView = UIViewFactory::getViewCreator("ImageView");
    ASSERT_NE(imageView, nullptr);
    IViewCreator::StringList names;
    EXPECT_TRUE(imageView->getAttributeNames(names));
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(imageView->getAttributeType("bitmap"), IViewCreator::kUnknownType);
    auto view = owned(new ImageView(CRect()));
    EXPECT_TRUE(imageView->apply(view, {}, nullptr));
}

// Several tests call the registration and may run in any order within one process. The count is
// therefore compared with the one before the second call and not with a fixed number.
TEST(NorvaViewCreators, RegistrationIsIdempotent)
{
    registerNorvaViewCreators();
    const auto* first = UIViewFactory::getViewCreator("ColorView");
    const auto count = norvaViewCreators().size();
    registerNorvaViewCreators();
    EXPECT_EQ(UIViewFactory::getViewCreator("ColorView"), first);
    EXPECT_EQ(norvaViewCreators().size(), count);
}
