// The UI description: reading its JSON form, resources and lookups both ways, attribute values,
// and the compressed text shared by every editor.
#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <string>
#include <vector>

using namespace vgui;

namespace {

// Exercises reading of the JSON form, named resources, attribute text and the shared compressed
// text. The fixture below feeds most of the tests: the helper parses it into a description, which
// the tests then query by name and, for colours, fonts, bitmaps and tags, by value. The
// compression test packs the same text into a zstd frame and parses what comes back out. That last
// part works on process-wide state, so it resets that state before and after its checks.
const char* const kFixture = R"({
  "vstgui-ui-description": {
    "version": "1",
    "bitmaps": {
      "knob": {"path": "knob.png"},
      "tooltip": {"path": "tooltip.png", "nineparttiled-offsets": "22, 17, 38, 32"}
    },
    "fonts": {
      "Barlow-Condensed-13": {"font-name": "Barlow Condensed", "size": "13"},
      "Barlow-Condensed-Bold-13": {"font-name": "Barlow Condensed", "size": "13", "bold": "true"}
    },
    "colors": {
      "_2DWaveLine": "#80ca4aff",
      "kMyGreyCColor": "#7f7f7fff",
      "Half": "#ff000080"
    },
    "gradients": {
      "Fade": [{"rgba": "#000000ff", "start": "0"}, {"rgba": "#ffffffff", "start": "1"}]
    },
    "control-tags": {
      "UI::Global::ShowSplash": "459000012",
      "Cutoff": "410000001"
    },
    "custom": {
      "FocusDrawing": {},
      "VellVST3Editor": {"zoom": "1.25"}
    },
    "templates": {
      "Empty": {
        "attributes": {"class": "CViewContainer", "size": "1190, 740", "background-color": "~ BlackCColor"},
        "children": {
          "CView": {"attributes": {"origin": "10, 20", "size": "30, 40"}},
          "CKnob": {"attributes": {"origin": "0, 0", "control-tag": "Cutoff"}},
          "CView": {"attributes": {"origin": "50, 60", "size": "5, 5"}}
        }
      }
    }
  }
})";

// Returns the description even when parsing fails, because a fatal gtest assertion needs a
// function returning void; the failure is recorded and the calling test goes on.
UIDescription parsed(const std::string& json = kFixture)
{
    UIDescription description;
    EXPECT_TRUE(description.parse(json)) << description.getParseError();
    return description;
}

}  // namespace

// The children object of the Empty template repeats the key CView with CKnob between the two, so a
// reader that collects keys in a map would lose one view or the order.
TEST(UIDescriptionReaderTest, DuplicateSiblingsKeepTheirOrder)
{
    auto description = parsed();
    const auto* empty = description.getTemplate("Empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty->getAttributes().getAttributeValue("size"), "1190, 740");
    std::vector<std::string> order;
    for (const auto& child : empty->getChildren())
        order.push_back(child->getName() + " " + *child->getAttributes().getAttributeValue("origin"));
    EXPECT_EQ(order, (std::vector<std::string>{"CView 10, 20", "CKnob 0, 0", "CView 50, 60"}));
    EXPECT_EQ(description.getTemplateNames(), std::vector<std::string>{"Empty"});
}

TEST(UIDescriptionReaderTest, MalformedDescriptionsAreRefusedWithTheNodePath)
{
    const struct
    {
        const char* json;
        // Matched as a substring, which for the two leaf cases pins both the node path and the
        // key.
        const char* messagePart;
    } cases[] = {
        {R"({"vstgui-ui-description": {"templates": {"Empty": {"attributes": {"size": 1190}}}}})",
         "number leaf at /vstgui-ui-description/templates/Empty \"size\""},
        {R"({"vstgui-ui-description": {"colors": {"a": true}}})",
         "boolean leaf at /vstgui-ui-description/colors \"a\""},
        {R"({"vstgui-ui-description": {"templates": {"Empty": {"attributes": {"size": "1, 2"})",
         "malformed JSON"},
        {R"({"something-else": {}})", "no \"vstgui-ui-description\""},
        {R"([1, 2])", "an array where it cannot stand"},
        {"", "malformed JSON"},
    };
    for (const auto& c : cases) {
        UIDescription description;
        EXPECT_FALSE(description.parse(c.json)) << c.json;
        EXPECT_NE(description.getParseError().find(c.messagePart), std::string::npos)
            << description.getParseError();
        EXPECT_FALSE(description.isParsed());
        // Two of the inputs name a template Empty before they go wrong, so a half-built tree left
        // behind by a failed parse would show up here.
        EXPECT_EQ(description.getTemplate("Empty"), nullptr);
    }
}

TEST(UIDescriptionTest, ResourcesLookUpBothWays)
{
    auto description = parsed();
    CColor color;
    EXPECT_TRUE(description.getColor("_2DWaveLine", color));
    EXPECT_EQ(color, CColor(0x80, 0xca, 0x4a, 0xff));
    EXPECT_EQ(description.lookupColorName(color), "_2DWaveLine");
    EXPECT_TRUE(description.getColor("~ BlackCColor", color));
    EXPECT_EQ(color, kBlackCColor);
    EXPECT_EQ(description.lookupColorName(kRedCColor), "~ RedCColor");
    // A literal needs no table entry, and six digits without an alpha pair give alpha 255.
    EXPECT_TRUE(description.getColor("#3366cc", color));
    EXPECT_EQ(color, CColor(0x33, 0x66, 0xcc, 255));
    EXPECT_EQ(description.lookupColorName(CColor(1, 2, 3, 4)), "") << "only names in the table";
    // An unknown colour is opaque white.
    color = kBlackCColor;
    // The black set above shows that the failed call itself writes the output, so callers cannot
    // count on their old colour surviving a miss.
    EXPECT_FALSE(description.getColor("NoSuchColour", color));
    EXPECT_EQ(color, kWhiteCColor);

    auto* bold = description.getFont("Barlow-Condensed-Bold-13");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->getName(), "Barlow Condensed");
    EXPECT_EQ(bold->getSize(), 13.);
    EXPECT_EQ(bold->getStyle(), kBoldFace);
    EXPECT_EQ(description.getFont("Barlow-Condensed-Bold-13"), bold) << "made once";
    // Barlow-Condensed-13 has the same family and size, so those two alone would not settle which
    // name to return.
    EXPECT_EQ(description.lookupFontName(bold), "Barlow-Condensed-Bold-13");
    EXPECT_EQ(description.getFont("~ NormalFont"), kNormalFont);
    EXPECT_EQ(description.lookupFontName(kNormalFontSmaller), "~ NormalFontSmaller");
    EXPECT_EQ(description.getFont("Nope"), nullptr);

    EXPECT_EQ(description.getBitmap("knob"), nullptr) << "no bitmap creator yet";
    std::vector<std::string> made;
    description.setBitmapCreator([&](const std::string& name, const UIAttributes& node) {
        made.push_back(name + " " + *node.getAttributeValue("path"));
        return makeOwned<CBitmap>(4., 4.);
    });
    // The earlier miss for this name was not remembered: with a creator set, the same lookup now
    // succeeds.
    auto* knob = description.getBitmap("knob");
    ASSERT_TRUE(knob);
    EXPECT_EQ(description.getBitmap("knob"), knob);
    EXPECT_EQ(made, std::vector<std::string>{"knob knob.png"});
    EXPECT_EQ(description.lookupBitmapName(knob), "knob");
    EXPECT_EQ(description.getBitmap("missing"), nullptr);
    EXPECT_EQ(dynamic_cast<CNinePartTiledBitmap*>(knob), nullptr);
    // An entry with insets draws nine-part tiled.
    auto* tooltip = dynamic_cast<CNinePartTiledBitmap*>(description.getBitmap("tooltip"));
    ASSERT_TRUE(tooltip);
    // The creator handed back a plain bitmap; the description turned it into a tiled one, using
    // the offsets text 22, 17, 38, 32 in that order.
    EXPECT_EQ(tooltip->getPartOffsets(), CNinePartTiledDescription(22, 17, 38, 32));
    EXPECT_EQ(tooltip->getSize(), CPoint(4, 4));
    EXPECT_EQ(description.lookupBitmapName(tooltip), "tooltip");

    EXPECT_EQ(description.getTagForName("UI::Global::ShowSplash"), 459000012);
    EXPECT_EQ(description.lookupControlTagName(410000001), "Cutoff");
    EXPECT_EQ(description.getTagForName("Unknown"), -1);
    EXPECT_EQ(description.lookupControlTagName(7), "");

    auto* focus = description.getCustomAttributes("FocusDrawing");
    ASSERT_TRUE(focus);
    // An entry that is present but empty gives an attribute set of size 0, while an absent name
    // gives null.
    EXPECT_EQ(focus->size(), 0u);
    EXPECT_EQ(*description.getCustomAttributes("VellVST3Editor")->getAttributeValue("zoom"), "1.25");
    EXPECT_EQ(description.getCustomAttributes("Other"), nullptr);
    // With true as second argument a missing entry is added, and later lookups without it find the
    // same object.
    auto* created = description.getCustomAttributes("Other", true);
    ASSERT_TRUE(created);
    created->setBooleanAttribute("on", true);
    EXPECT_EQ(description.getCustomAttributes("Other"), created);
}

TEST(UIAttributesTest, NumbersPointsAndBooleansFollowTheDescriptionRules)
{
    // An exponent is taken after a decimal point but refused without one: 1.5e3 gives 1500, 1e5
    // gives nothing. The e must be lower case, spaces are skipped even around the point, and a
    // second point, a lone minus or empty text is refused.
    const struct
    {
        const char* text;
        bool valid;
        double value;
    } numbers[] = {
        {"1.5e3", true, 1500.},
        {"1e5", false, 0.},
        {"12", true, 12.},
        {" 4 . 5 ", true, 4.5},
        {"-3.25", true, -3.25},
        {"1.2.3", false, 0.},
        {"1.5E3", false, 0.},
        {"abc", false, 0.},
        {"", false, 0.},
        {"-", false, 0.},
        {"1.23457e+06", true, 1234570.},
    };
    for (const auto& n : numbers) {
        auto value = UIAttributes::stringToDouble(n.text);
        EXPECT_EQ(value.has_value(), n.valid) << n.text;
        if (value && n.valid) {
            EXPECT_DOUBLE_EQ(*value, n.value) << n.text;
        }
    }
    // Six significant digits are kept, so 1234567 comes back as 1234570 when this text is read
    // again, as the last table row shows.
    EXPECT_EQ(UIAttributes::doubleToString(1234567.), "1.23457e+06");
    EXPECT_EQ(UIAttributes::doubleToString(1500.), "1500");
    EXPECT_EQ(UIAttributes::doubleToString(0.5), "0.5");

    UIAttributes attributes;
    attributes.setPointAttribute("origin", {12, 4.5});
    EXPECT_EQ(*attributes.getAttributeValue("origin"), "12, 4.5");
    CPoint point;
    ASSERT_TRUE(attributes.getPointAttribute("origin", point));
    EXPECT_EQ(point, CPoint(12, 4.5));
    attributes.setAttribute("bad", "12; 4");
    EXPECT_FALSE(attributes.getPointAttribute("bad", point));

    attributes.setBooleanAttribute("flag", true);
    bool flag = false;
    EXPECT_TRUE(attributes.getBooleanAttribute("flag", flag));
    EXPECT_TRUE(flag);
    attributes.setAttribute("flag", "True");
    EXPECT_FALSE(attributes.getBooleanAttribute("flag", flag)) << "exactly true or false";

    attributes.setDoubleAttribute("value", 0.25);
    double value = 0.;
    EXPECT_TRUE(attributes.getDoubleAttribute("value", value));
    EXPECT_EQ(value, 0.25);
    int32_t tag = 0;
    // Nine digits must come through exactly, which the six digits of doubleToString would not
    // allow.
    attributes.setIntegerAttribute("tag", 459000012);
    EXPECT_TRUE(attributes.getIntegerAttribute("tag", tag));
    EXPECT_EQ(tag, 459000012);
}

TEST(CompressedDescriptionTest, OneFrameIsDecompressedOncePerProcess)
{
    // The text belongs to the process, so an earlier user could have left a buffer that hides the
    // first decompression.
    CompressedDescription::resetForTesting();
    const std::string text = kFixture;
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    // The buffer was sized for the worst case; ZSTD_compress returns the bytes written, and the
    // resize drops the unused tail.
    frame.resize(ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 19));
    // Compared as a difference, so the check does not depend on whether the reset clears the
    // counter.
    const auto before = CompressedDescription::decompressions();
    auto first = CompressedDescription::text(frame.data(), frame.size());
    auto second = CompressedDescription::text(frame.data(), frame.size());
    EXPECT_EQ(first, text);
    EXPECT_EQ(second.data(), first.data()) << "the same shared buffer";
    EXPECT_EQ(CompressedDescription::decompressions(), before + 1);
    // Two editors parse the shared text each.
    EXPECT_TRUE(parsed(std::string(first)).isParsed());

    // Too large or broken frames leave the text empty, and a later call tries again.
    CompressedDescription::resetForTesting();
    // One byte over the limit, and made of spaces so that the frame itself stays small.
    const std::string big(CompressedDescription::kMaxSize + 1, ' ');
    std::string bigFrame(ZSTD_compressBound(big.size()), '\0');
    bigFrame.resize(ZSTD_compress(bigFrame.data(), bigFrame.size(), big.data(), big.size(), 1));
    EXPECT_TRUE(CompressedDescription::text(bigFrame.data(), bigFrame.size()).empty());
    EXPECT_TRUE(CompressedDescription::text("garbage", 7).empty());
    EXPECT_EQ(CompressedDescription::text(frame.data(), frame.size()), text);
    CompressedDescription::resetForTesting();
}
