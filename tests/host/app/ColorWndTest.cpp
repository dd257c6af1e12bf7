/*
 * Creates a real swatch window in a parent and checks its pixels and its reaction to a press. The
 * fixture waits until the window has its final size; the tests then send messages straight to the
 * swatch and render it with draw() into a bitmap, so nothing is read back from the screen. A press
 * reaches CommandParent through the message queue, so the main loop must run before a command is
 * recorded.
 */
#include "host/app/ColorWnd.h"
#include "host/ui/App.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "support/MainLoop.h"
#include "support/SurfaceImage.h"

#include <gtest/gtest.h>

namespace {

class CommandParent : public CWnd
{
protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back({wParam, lParam});
        return TRUE;
    }

public:
    std::vector<std::pair<WPARAM, LPARAM>> commands;
};

class ColorWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        CColorWnd::RegisterWndClass();
        ASSERT_TRUE(parent.Create("swatches", WS_VISIBLE, CRect(0, 0, 100, 60), nullptr, 0));
        ASSERT_TRUE(swatch.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 30, 26), &parent, 1088));
        swatch.color = RGB(255, 0, 0);
        parent.ShowWindow(SW_SHOW);
        // The main loop applies the layout, so the size is not settled right after Create. The
        // rectangle gives 30 - 10 = 20 by 26 - 10 = 16 pixels, which puts the far corner pixels
        // read later at (19, 15) and (18, 14).
        ASSERT_TRUE(testsupport::runLoopUntil([&] {
            CRect client;
            swatch.GetClientRect(&client);
            return client.Size() == CSize(20, 16);
        }));
    }
    void TearDown() override
    {
        swatch.DestroyWindow();
        parent.DestroyWindow();
    }
    vgui::testing::RgbaImage draw()
    {
        CBitmap canvas;
        canvas.CreateBitmap(20, 16);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&canvas);
        swatch.DrawSwatch(&dc);
        return testsupport::imageOfSurface(canvas.surface());
    }
    static COLORREF colorAt(const vgui::testing::RgbaImage& image, int x, int y)
    {
        const auto& pixel = image.at(x, y);
        return RGB(pixel.red, pixel.green, pixel.blue);
    }

    CommandParent parent;
    CColorWnd swatch;
};

TEST_F(ColorWndTest, FramesAndEdgesShowSelectionFocusAndPress)
{
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT), red = RGB(255, 0, 0);
    // The outer and inner corner pixels at the top left and at the bottom right.
    struct Case
    {
        bool selected, focused;
        COLORREF outer, inner, outerFar, innerFar;
    };
    // Selection adds an outer frame in the text colour and moves the edge one pixel inwards; focus
    // swaps the edge's light and shadow, so it looks sunken. Each case sets both states, so none
    // depends on the one before.
    for (const Case& c : {Case{false, false, light, red, shadow, red},
                          {true, true, text, shadow, text, light},
                          {true, false, text, light, text, shadow},
                          {false, true, shadow, red, light, red}}) {
        swatch.SetSelected(c.selected);
        swatch.WindowProc(c.focused ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        const auto image = draw();
        const std::string name = std::string(c.selected ? "selected" : "") + (c.focused ? " focused" : "");
        EXPECT_EQ(colorAt(image, 0, 0), c.outer) << name;
        EXPECT_EQ(colorAt(image, 1, 1), c.inner) << name;
        EXPECT_EQ(colorAt(image, 19, 15), c.outerFar) << name;
        EXPECT_EQ(colorAt(image, 18, 14), c.innerFar) << name;
        EXPECT_EQ(colorAt(image, 10, 8), red);
    }
}

TEST_F(ColorWndTest, APressPostsItsCommandAndShowsItselfPressed)
{
    swatch.WindowProc(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(swatch.pressed());
    EXPECT_TRUE(parent.commands.empty());  // posted, not sent
    // The posted command is delivered by the loop. It carries the control id 1088 in wParam and
    // the swatch's handle in lParam.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !parent.commands.empty(); }));
    EXPECT_EQ(parent.commands.front().first, 1088u);
    EXPECT_EQ(parent.commands.front().second, static_cast<LPARAM>(swatch.m_hWnd));
    const auto image = draw();
    EXPECT_EQ(colorAt(image, 0, 0), GetSysColor(COLOR_BTNSHADOW));  // the pushed look
    swatch.WindowProc(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(swatch.pressed());
}

}  // namespace
