/*
 * Draws small panes of controls into a 240×120 bitmap and checks the pixels. A test hands its
 * controls to the fixture's window, sets their attributes and state, and then calls render(),
 * which paints the window through a memory DC. A few pixels are probed first, so that a failure
 * points at one feature, and then the whole image is compared with a named golden image, where an
 * empty string means a match. The font comes from the Pane caches, which are freed after the test.
 */
#include "host/Pane/Button.h"
#include "host/Pane/DropDownMenu.h"
#include "host/Pane/Parse.h"
#include "host/Pane/SplineControl.h"
#include "host/Pane/Text.h"
#include "host/Pane/Wnd.h"

#include "sdk/gui/testing/ImageComparison.h"
#include "support/SurfaceImage.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using vgui::testing::RgbaImage;

RgbaImage imageOf(CBitmap& bitmap)
{
    return testsupport::imageOfSurface(bitmap.surface());
}

// A pane's controls rendered as the window renders an erased area into its back buffer.
class PaneRendering : public ::testing::Test
{
protected:
    // The bitmap has to be selected into the DC before anything is drawn, since a new memory DC
    // has no usable drawing surface of its own. Transparent mode keeps text from painting a box
    // over the fill behind it.
    void SetUp() override
    {
        canvas.CreateBitmap(240, 120);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&canvas);
        dc.SetBkMode(TRANSPARENT);
        window.SetBkColor(RGB(255, 255, 255));
        font = Pane::GetSpecFont("8.MS Sans Serif");
    }
    // Runs while the fixture's members still exist, so the window and its controls outlive the
    // caches; the font pointer must not be used after this.
    void TearDown() override { Pane::FreeCaches(); }
    RgbaImage render()
    {
        window.RenderArea(&dc, CRect(0, 0, 240, 120));
        return imageOf(canvas);
    }
    // Members are destroyed in reverse order, so the DC goes before the bitmap that is selected
    // into it.
    Pane::Wnd window;
    CBitmap canvas;
    CDC dc;
    CFont* font = nullptr;
};

TEST_F(PaneRendering, ButtonsBordersAndTextFormats)
{
    // Sends a space-separated style list as one SetAttribute call per word. With "left vcenter"
    // the first pass stops at the space at index 4 and the next starts at index 5.
    auto text = [&](const char* label, const CRect& rect, const char* style) {
        auto* control = new Pane::Text(label, &window, rect, 0);
        control->SetFont(font);
        control->SetTextColor(RGB(0, 0, 0), 0);
        for (const char* word = style; *word != 0;) {
            const char* end = word;
            while (*end != 0 && *end != ' ')
                ++end;
            control->SetAttribute("style", std::string(word, end).c_str(), 0);
            // Only a space is stepped over. At the terminator the position stays put, which ends
            // the loop instead of reading past the string.
            word = *end == ' ' ? end + 1 : end;
        }
        return control;
    };
    text("Left", CRect(4, 4, 76, 20), "left vcenter singleline border");
    text("Centre", CRect(84, 4, 156, 20), "center vcenter singleline border 3dborder");
    text("Right", CRect(164, 4, 236, 20), "right bottom singleline");
    // Text starts out with the end ellipsis format and no word here turns it off, so the golden
    // image covers a shortened label.
    text("A label far too long for its box", CRect(4, 26, 100, 42), "left vcenter singleline border");
    auto* label = new Pane::BorderText("Framed", &window, CRect(110, 26, 236, 42), 0);
    label->SetFont(font);
    label->SetAttribute("bordercolor", "#FF0000", 0);
    label->SetBgColor(RGB(240, 240, 200), 0);

    auto* up = new Pane::Button("Up", &window, CRect(4, 52, 76, 76), 0, Pane::Button::Toggle);
    up->SetFont(font);
    auto* down = new Pane::Button("Down", &window, CRect(84, 52, 156, 76), 0, Pane::Button::Toggle);
    down->SetFont(font);
    // The value 1 is what makes this toggle look pressed; otherwise it is set up like the one
    // before it.
    down->SetValue(1, 0);
    auto* off = new Pane::Button("Off", &window, CRect(164, 52, 236, 76), 0, Pane::Button::Kick);
    off->SetFont(font);
    off->SetEnabled(false, 0);
    off->SetTextColor(GetSysColor(COLOR_GRAYTEXT), 0);
    // A hidden control draws nothing.
    auto* hidden = new Pane::Control(&window, CRect(0, 84, 240, 120), 0);
    // This red area also reaches the rows from 116 to 119, which the swatch leaves free. If it
    // were drawn, the probe at (120, 116) would find blue 0 instead of 255.
    hidden->SetBgColor(RGB(255, 0, 0), 0);
    hidden->SetVisible(false, 0);
    auto* swatch = new Pane::Control(&window, CRect(4, 84, 236, 116), 0);
    swatch->SetBgColor(RGB(30, 60, 200), 0);
    swatch->SetTiled(true, 0);

    RgbaImage image = render();
    // The 3-D frame of a button up has its light edge bottom-right, pressed top-left.
    EXPECT_EQ(image.at(4, 52).red, GetRValue(GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_EQ(image.at(84, 52).red, GetRValue(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(image.at(110, 26).red, 255);  // red border
    // A white background has red 255 as well, so green is what proves the border colour.
    EXPECT_EQ(image.at(110, 26).green, 0);
    EXPECT_EQ(image.at(120, 116).blue, 255);  // white window background below the swatch
    EXPECT_EQ(image.at(120, 100).blue, 200);
    EXPECT_EQ(vgui::testing::compareWithGolden("host-pane-text-buttons", image), "");
}

TEST_F(PaneRendering, SplineEditorWithGridDiagonalsMarginsAndPoints)
{
    auto* spline = new Pane::CSplineControl(&window, CRect(10, 5, 230, 115), 1);
    spline->SetFont(font);
    // Margins of 6 and 4 on each side reduce the 220×110 control to an area of 208×102. Its last
    // column is 207, where the last point lies, and 52, 104 and 156 are its quarters.
    spline->SetMargins(6, 4);
    spline->SetMarginColor(RGB(60, 60, 60));
    spline->SetDiagonals(1 | 4);
    spline->SetGrid(3, {25, 50, 75}, {52, 104, 156});
    spline->SetFreeAxes(false, true);
    spline->SetSubdivisions(8);
    // The third number is the kind: 1 for a spline point, 0 for a straight one.
    CSplinePointArray points{{0, 5, 1}, {60, 80, 1}, {120, 30, 0}, {207, 95, 1}};
    ASSERT_TRUE(spline->SetPointArray(points, 0));
    // A press on the second point selects it: it shows its position.
    window.SendMessage(WM_NULL);
    CPoint second = spline->ToScreen(CPoint(60, 80));
    spline->OnButtonDown(Pane::kLeftButton, MK_LBUTTON, second);
    ASSERT_EQ(spline->Selected(), 1);

    // The picture has to be taken between press and release, because releasing the button clears
    // the selection and with it the selected marker's look.
    RgbaImage image = render();
    spline->OnButtonUp(Pane::kLeftButton, 0, second);
    EXPECT_EQ(image.at(12, 60).red, 60);  // margin
    EXPECT_EQ(image.at(40, 100).red, 0);  // black area
    CPoint straight = spline->ToScreen(CPoint(120, 30));
    EXPECT_EQ(image.at(straight.x, straight.y).blue, 255);  // a white marker
    EXPECT_EQ(image.at(second.x, second.y).red, 255);       // the selected marker (0x0080FF)
    // A COLORREF keeps red in its low byte, so 0x0080FF means red 255, green 128 and blue 0.
    EXPECT_EQ(image.at(second.x, second.y).blue, 0);
    EXPECT_EQ(vgui::testing::compareWithGolden("host-pane-spline", image), "");
}

TEST_F(PaneRendering, OptionMenuUpDownAndValueBar)
{
    auto* menu = new Pane::DropDownMenu("", &window, CRect(4, 4, 120, 24), 1);
    menu->SetFont(font);
    menu->SetAttribute("style", "border", 0);
    menu->SetAttribute("style", "vcenter", 0);
    menu->SetAttribute("style", "singleline", 0);
    // The four numbers are left, top, width and height: 100 + 20 ends at the control's right edge,
    // 120.
    menu->SetAttribute("ddsize", "100,4,20,20", 0);
    menu->SetItems({"Off", "-", "Low", "High"});
    // The "-" entry takes no value: Off is 0, Low is 1 and High is 2, which the text check below
    // confirms.
    menu->SetValue(2, 0);
    auto* updown = new Pane::UpDown("", &window, CRect(4, 34, 120, 58), 2);
    updown->SetFont(font);
    updown->SetAttribute("style", "border", 0);
    updown->SetAttribute("style", "vcenter", 0);
    updown->SetAttribute("style", "singleline", 0);
    updown->SetAttribute("ddsize", "104,34,16,24", 0);
    updown->SetItems({"1", "2", "3", "4", "5"});
    updown->SetValue(3, 0);
    auto* box = new Pane::ValueBox("", &window, CRect(130, 4, 236, 30), 3);
    box->SetFont(font);
    box->SetAttribute("style", "border", 0);
    box->SetAttribute("style", "no-updown", 0);
    box->SetMinMax(0, 100, 0);
    box->SetStepSize(0, 0);
    box->SetText("Level 25", 0);
    box->SetValue(25, 0);
    EXPECT_TRUE(box->SetBarHeight(4, 0));

    RgbaImage image = render();
    EXPECT_EQ(menu->GetText(), "High");
    const CRect bar = box->GetBarRect();
    // KnobPosition() counts from the bar's left edge, so the edge is added to get an image column.
    const int knob = bar.left + box->KnobPosition();
    EXPECT_EQ(image.at(bar.left + 2, bar.top + 1).red, 0xC0);   // filled part
    EXPECT_EQ(image.at(knob + 1, bar.top + 1).red, 0xFF);       // knob
    EXPECT_EQ(image.at(bar.right - 3, bar.top + 1).red, 0x40);  // rest
    EXPECT_EQ(vgui::testing::compareWithGolden("host-pane-choices", image), "");
}

}  // namespace
