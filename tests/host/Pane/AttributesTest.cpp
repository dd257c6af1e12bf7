/*
 * Checks how attribute texts become numbers, rectangles, fonts and control settings, and how
 * controls behave once these are set. The parsing functions are tested alone first, then through
 * SetAttribute, where a text that cannot be read must leave the control as it was. Fonts come from
 * a shared cache, so tests compare pointers to prove reuse and free the cache when done. The last
 * tests cover how a group passes its state on to its children, and the table of control types,
 * which is shared by the whole process.
 */
#include "host/Pane/Control.h"
#include "host/Pane/Graphics.h"
#include "host/Pane/Parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pane::Control;
using Pane::Group;

// Runs a table of texts through ParseNumber. The value is compared only where parsing should
// succeed, so the table makes no promise about the output after a failure.
TEST(PaneParseNumber, ReadsFlagWordsColoursHexAndSizes)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    // The "#" and RGB forms give a Windows colour with red in the lowest byte: "#FF8000" has red
    // FF, green 80 and blue 00 and becomes 0x000080FF. The "0x" and "$" forms are plain
    // hexadecimal and keep their order. A component of 511 is cut to 511 & 255 = 255. "1G" is 2^30
    // and still fits a signed 32-bit integer, while "2G" is 2^31 and does not.
    const Case cases[] = {
        {"#FF8000", true, 0x000080FF},
        {"RGB (255,128,0)", true, 0x000080FF},
        {"rgb(255, 128, 0)", true, 0x000080FF},  // blanks after the commas
        {"RGB (255 ,128,0)", false, 0},          // a blank before a comma
        {"RGB (255,128)", false, 0},
        {"RGB (511,128,0)", true, 0x000080FF},  // components cut to 8 bits
        {"#1000000", true, 0x1000000},          // beyond RRGGBB: unchanged
        {"0xFF8000", true, 0x00FF8000},
        {"$FF8000", true, 0x00FF8000},
        {"0XFF", true, 0},  // only a lower-case x is hexadecimal: the decimal 0 before it
        {"2K", true, 2048},
        {"3m", true, 3 << 20},
        {"1G", true, 1 << 30},
        {"2G", false, 0},  // beyond 32 bits
        {"99999999999", false, 0},
        {"0x1FFFFFFFF", false, 0},
        {"  -12  ", true, -12},
        {"on", true, 1},
        {"TRUE", true, 1},
        {"Yes", true, 1},
        {"off", true, 0},
        {"No", true, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"#", false, 0},
        {"$", false, 0},
        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a parser that reports success without storing a value is caught.
        int value = -7;
        EXPECT_EQ(Pane::ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The last argument chooses the meaning of the third and fourth numbers. With false they are a
// width and height, so 10,20,30,40 ends at 10 + 30 = 40 and 20 + 40 = 60; with true they are the
// right and bottom edges.
TEST(PaneParseRect, SizesAndCornersNeedFourIntegers)
{
    CRect rect;
    EXPECT_TRUE(Pane::ParseRect("10,20,30,40", rect, false));
    EXPECT_EQ(rect, CRect(10, 20, 40, 60));
    EXPECT_TRUE(Pane::ParseRect("10, 20, 30, 40", rect, true));
    EXPECT_EQ(rect, CRect(10, 20, 30, 40));
    EXPECT_FALSE(Pane::ParseRect("10,20,30", rect, true));
    // The rectangle held 10,20,30,40 before the call, so this shows that a failed parse empties
    // the output. A caller that wants to keep its old rectangle must parse into a temporary one.
    EXPECT_EQ(rect, CRect());
    EXPECT_FALSE(Pane::ParseRect("10 ,20,30,40", rect, true));
    EXPECT_FALSE(Pane::ParseRect("", rect, true));
    EXPECT_TRUE(Pane::ParseRect("-5,-5,-1,-1", rect, true));  // negative and empty rectangles are values
    EXPECT_EQ(rect, CRect(-5, -5, -1, -1));
}

// Covers the three ways to a font: point size, key and specification text. Equal requests must
// return the same pointer, whichever way they come.
TEST(PaneFonts, SpecificationsKeysAndSharedFonts)
{
    CFont* arial = Pane::GetPointFont("Arial", 10, false, false, false);
    ASSERT_NE(arial, nullptr);
    LOGFONT log;
    arial->GetLogFont(&log);
    // Ten points at 96 pixels per inch are 10 × 96 / 72 = 13.3 pixels, cut to 13. The negative
    // sign asks for character height instead of cell height.
    EXPECT_EQ(log.lfHeight, -13);
    // The key is face, height and style letters joined by dots, with N standing in when no style
    // is set.
    EXPECT_EQ(Pane::FontKey("Arial", -13, false, false, false), "Arial.-13.N");
    EXPECT_EQ(Pane::FontKey("Arial", -13, true, true, false), "Arial.-13.BI");
    EXPECT_EQ(Pane::GetPointFont("Arial", 10, false, false, false), arial);
    CFont* italic = Pane::GetPointFont("Arial", 10, false, true, false);
    EXPECT_NE(italic, arial);
    // A specification is size, dot, face and, after a comma, style letters. Blanks around the
    // parts do not count, so both texts find the fonts already made above.
    EXPECT_EQ(Pane::GetSpecFont("10.Arial"), arial);
    EXPECT_EQ(Pane::GetSpecFont(" 10 . Arial , i "), italic);
    // A size of 0 or ≤ 0 points: a cell height in pixels.
    CFont* pixels = Pane::GetSpecFont("-15.Tahoma,bu");
    ASSERT_NE(pixels, nullptr);
    pixels->GetLogFont(&log);
    EXPECT_EQ(log.lfHeight, 15);
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    EXPECT_EQ(log.lfUnderline, 1);
    // The refused texts lack a size, a dot or a face, have a blank face, or have a size that is
    // not a number above zero.
    for (const char* bad : {"", "Arial", "0.Arial", "10.", "10. ,b", "10Arial", "x.Arial"})
        EXPECT_EQ(Pane::GetSpecFont(bad), nullptr) << bad;
    // A face longer than a logical font holds is cut to 31 characters.
    std::string longFace(40, 'F');
    CFont* cut = Pane::GetPointFont(longFace, 9, false, false, false);
    ASSERT_NE(cut, nullptr);
    cut->GetLogFont(&log);
    // A logical font has room for 32 characters including the closing zero.
    EXPECT_EQ(log.lfFaceName.size(), 31u);

    size_t before = Pane::CachedFontCount();
    // Four different fonts were made here: Arial, its italic, Tahoma and the long face. The check
    // is a lower bound because the cache is shared and may hold fonts made elsewhere.
    EXPECT_GE(before, 4u);
    Pane::FreeCaches();
    EXPECT_EQ(Pane::CachedFontCount(), 0u);
}

// Only compares sizes with each other, because the exact pixels depend on the fonts installed.
TEST(PaneFonts, TextMeasuresGrowWithTheFont)
{
    CSize small = Pane::GetTextSize("Velocity", Pane::GetPointFont("Arial", 8, false, false, false));
    CSize large = Pane::GetTextSize("Velocity", Pane::GetPointFont("Arial", 16, false, false, false));
    EXPECT_GT(small.cx, 0);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_GT(large.cy, small.cy);
    CSize cell = Pane::GetFontCellSize(Pane::GetPointFont("Arial", 8, false, false, false));
    EXPECT_GT(cell.cy, 0);
    Pane::FreeCaches();
}

// Gives a test its own control without a parent window. The id 7 shows up again in the default
// name.
class ValueControl : public ::testing::Test
{
protected:
    Control control{nullptr, CRect(0, 0, 20, 10), 7};
};

TEST_F(ValueControl, QuantizesToStepsWithinTheRange)
{
    control.SetMinMax(0, 10, Pane::kMarkOnly);
    control.SetStepSize(1, Pane::kMarkOnly);
    control.SetZoomFactor(1);
    const std::pair<double, double> cases[] = {{3.4, 3}, {3.6, 4}, {12, 10}, {-1, 0}, {2.5, 2}, {10, 10}};
    for (auto [in, out] : cases) {
        control.SetValue(in, Pane::kMarkOnly);
        EXPECT_EQ(control.GetValue(), out) << in;
    }
    // Fine steps of 0.25 (step × zoom) land on the nearest quarter.
    control.SetZoomFactor(0.25);
    // 3.3 / 0.25 is 13.2, which rounds to 13 steps, or 3.25.
    control.SetValue(3.3, Pane::kMarkOnly);
    EXPECT_DOUBLE_EQ(control.GetValue(), 3.25);
    // Without a step nothing is clamped.
    control.SetStepSize(0, Pane::kMarkOnly);
    control.SetValue(12, Pane::kMarkOnly);
    EXPECT_EQ(control.GetValue(), 12);
    // Setting the value the control already has reports no change.
    EXPECT_FALSE(control.SetValue(12, Pane::kMarkOnly));
    // An empty range leaves values alone; a step larger than the range only clamps.
    EXPECT_EQ(control.QuantizeValue(5, 20), 5);
    control.SetMinMax(0, 0, Pane::kMarkOnly);
    EXPECT_EQ(control.QuantizeValue(7, 1), 7);
}

TEST_F(ValueControl, AttributesApplyOrLeaveTheControlUnchanged)
{
    // "size" reads a width and height, "rect" reads corners. The focus rectangle follows one pixel
    // inside: 10 + 1 to 40 - 1.
    EXPECT_TRUE(control.SetAttribute("size", "10,20,30,40", 0));
    EXPECT_EQ(control.GetRect(), CRect(10, 20, 40, 60));
    EXPECT_EQ(control.GetFocusRect(), CRect(11, 21, 39, 59));
    EXPECT_TRUE(control.SetAttribute("rect", "10,20,30,40", 0));
    EXPECT_EQ(control.GetRect(), CRect(10, 20, 30, 40));
    // ParseRect empties its output on failure, but the control must still have its former
    // rectangle.
    EXPECT_FALSE(control.SetAttribute("rect", "10,20,30", 0));
    EXPECT_EQ(control.GetRect(), CRect(10, 20, 30, 40));

    EXPECT_TRUE(control.SetAttribute("textcolor", "#FF8000", 0));
    EXPECT_EQ(control.GetTextColor(), 0x000080FFu);
    EXPECT_TRUE(control.SetAttribute("textcolor", "RGB (255,128,0)", 0));
    EXPECT_EQ(control.GetTextColor(), 0x000080FFu);
    EXPECT_TRUE(control.SetAttribute("bgcolor", "0xFF8000", 0));
    EXPECT_EQ(control.GetBgColor(), 0x00FF8000);
    EXPECT_FALSE(control.SetAttribute("bgcolor", "lots", 0));
    EXPECT_EQ(control.GetBgColor(), 0x00FF8000);
    EXPECT_TRUE(control.SetAttribute("textmaxlen", "2K", 0));
    EXPECT_EQ(control.GetTextMaxLen(), 2048);
    EXPECT_TRUE(control.SetAttribute("ipedit", "on", 0));
    EXPECT_TRUE(control.IsInPlaceEdit());

    // Decimals never fail: atof's leading number, 0 without one.
    EXPECT_TRUE(control.SetAttribute("max", "8.5 dB", 0));
    EXPECT_EQ(control.GetMax(), 8.5);
    // The range is the distance from the minimum, still 0, to the new maximum.
    EXPECT_EQ(control.GetRange(), 8.5);
    EXPECT_TRUE(control.SetAttribute("default", "x", 0));
    // A text without a number still counts as giving a default, here 0.
    EXPECT_TRUE(control.HasDefault());
    EXPECT_EQ(control.GetDefault(), 0);

    EXPECT_TRUE(control.SetAttribute("text", "Hello", 0));
    EXPECT_EQ(control.GetText(), "Hello");
    EXPECT_TRUE(control.SetAttribute("tip", "A tip", 0));
    EXPECT_EQ(control.GetToolTip(), "A tip");
    EXPECT_TRUE(control.SetAttribute("font", "9.Tahoma,bi", 0));
    EXPECT_NE(control.GetFont(), nullptr);
    CFont* font = control.GetFont();
    // The specification has no face, so no font is made and the control must keep the one it had.
    EXPECT_FALSE(control.SetAttribute("font", "9.", 0));
    EXPECT_EQ(control.GetFont(), font);

    // Attribute names are case-sensitive, and unknown names, a null name and a null value are
    // refused. The unchanged text afterwards shows that nothing was applied.
    EXPECT_FALSE(control.SetAttribute("Text", "x", 0));
    EXPECT_FALSE(control.SetAttribute("colour", "1", 0));
    EXPECT_FALSE(control.SetAttribute(nullptr, "1", 0));
    EXPECT_FALSE(control.SetAttribute("text", nullptr, 0));
    EXPECT_EQ(control.GetText(), "Hello");

    // A list applies every value and reports whether all of them were read.
    EXPECT_FALSE(control.SetAttributes("textmaxlen", {"12", "bad", "3K"}, 0));
    EXPECT_EQ(control.GetTextMaxLen(), 3072);
    EXPECT_TRUE(control.SetAttributes("textmaxlen", {}, 0));
    Pane::FreeCaches();
}

// Without a name, the type and id make one up. Of a name with several lines, only the last is
// shown.
TEST_F(ValueControl, NamesFallBackToTypeAndId)
{
    EXPECT_EQ(control.GetName(), "Control #7");
    control.SetName("Line one\nVolume");
    EXPECT_EQ(control.GetName(), "Volume");
    control.SetName("");
    Group group(nullptr, CRect(), 1003);
    EXPECT_EQ(group.GetName(), "Group #1003");
    EXPECT_EQ(group.GetTypeDescription(), "Pane Group");
}

// The two children overlap from 30 to 50 in both directions, which makes the hit order visible:
// (40,40) lies in both, (60,60) only in the second, (90,90) in neither, and (190,90) is outside
// the group.
TEST(PaneGroup, VisibilityEnablingAndMovesFollowTheGroup)
{
    Group group(nullptr, CRect(0, 0, 100, 100), 1);
    Control first(nullptr, CRect(10, 10, 50, 50), 2);
    Control second(nullptr, CRect(30, 30, 70, 70), 3);
    group.AddControl(&first);
    group.AddControl(&second);
    // Inside a group the first child added wins.
    EXPECT_EQ(group.HitTest(CPoint(40, 40)), &first);
    EXPECT_EQ(group.HitTest(CPoint(60, 60)), &second);
    EXPECT_EQ(group.HitTest(CPoint(90, 90)), &group);
    EXPECT_EQ(group.HitTest(CPoint(190, 90)), nullptr);

    group.SetVisible(false, 0);
    EXPECT_FALSE(first.IsVisible());
    group.SetVisible(true, 0);
    EXPECT_TRUE(first.IsVisible());
    group.SetEnabled(false, 0);
    EXPECT_FALSE(second.IsEnabled());
    group.SetEnabled(true, 0);
    EXPECT_TRUE(second.IsEnabled());
    // A disabled child is passed over.
    first.SetEnabled(false, 0);
    EXPECT_EQ(group.HitTest(CPoint(40, 40)), &second);

    // The top left corner moves by 5 and 7, and the children move by the same amount. The next
    // call only changes the size, so they must stay where they are.
    group.SetRect(CRect(5, 7, 105, 107), 0);
    EXPECT_EQ(first.GetRect(), CRect(15, 17, 55, 57));
    EXPECT_EQ(second.GetRect(), CRect(35, 37, 75, 77));
    group.SetRect(CRect(5, 7, 200, 200), 0);
    EXPECT_EQ(first.GetRect(), CRect(15, 17, 55, 57));
}

// The table of types is global, so the test counts from its present size instead of assuming it
// holds only the built-in kinds.
TEST(PaneTypeRegistry, KindsInOrderRenamingAndTheLimit)
{
    auto entries = Pane::ControlTypeReg::Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_STREQ(entries[0].first, "control");
    EXPECT_STREQ(entries[1].first, "group");
    Pane::ControlTypeReg* group = Pane::ControlTypeReg::Find("group");
    ASSERT_NE(group, nullptr);
    // Create hands over a new control, which the caller has to delete.
    std::unique_ptr<Control> made(group->Create(nullptr, CRect(1, 2, 3, 4), 9));
    EXPECT_STREQ(made->GetTypeName(), "Group");
    EXPECT_EQ(made->GetRect(), CRect(1, 2, 3, 4));

    // Registering an object again renames its entry; the table holds at most 100 entries.
    struct Extra : Pane::ControlTypeReg
    {};
    std::vector<std::unique_ptr<Extra>> extras;
    size_t start = Pane::ControlTypeReg::Entries().size();
    for (size_t i = start; i < Pane::ControlTypeReg::kMaxEntries; ++i)
        extras.push_back(std::make_unique<Extra>());
    EXPECT_EQ(Pane::ControlTypeReg::Entries().size(), Pane::ControlTypeReg::kMaxEntries);
    // Renaming works although the table is full, because the object already has an entry and needs
    // no new one.
    EXPECT_TRUE(Pane::ControlTypeReg::Register("renamed", extras.back().get()));
    EXPECT_EQ(Pane::ControlTypeReg::Entries().size(), Pane::ControlTypeReg::kMaxEntries);
    EXPECT_STREQ(Pane::ControlTypeReg::Entries().back().first, "renamed");
    // Constructing one more object with the table full must neither add an entry nor push out the
    // last one.
    Extra overflow;
    EXPECT_EQ(Pane::ControlTypeReg::Entries().size(), Pane::ControlTypeReg::kMaxEntries);
    EXPECT_EQ(Pane::ControlTypeReg::Find("renamed"), extras.back().get());
}

}  // namespace
