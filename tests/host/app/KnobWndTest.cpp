/*
 * Tests the knob from its arithmetic up to real pointer input. The knob sends scroll codes to its
 * parent, and KnobParent records them and hands them to OnKnobScroll, which changes the value, so
 * the tests can check both the value and the order of notifications. The recorded codes are not
 * cleared within a test. The knob mode is shared by all knobs and has to be put back after each
 * test.
 */
#include "KeyboardFixture.h"

#include "host/app/KnobWnd.h"
#include "host/ui/KeyCodes.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "support/SurfaceImage.h"

#include <gtk/gtk.h>

namespace {

using keyboardtest::runWhileLooping;

// A parent that applies the knob's notifications as the host's pages do.
class KnobParent : public CWnd
{
public:
    // Recording comes in addition to the normal handling: without the call to OnKnobScroll, the
    // codes would be noted but not applied to the knob.
    void OnHScroll(UINT code, UINT position, CWnd* control) override
    {
        codes.push_back(static_cast<int>(code));
        positions.push_back(static_cast<int>(position));
        CKnobWnd::OnKnobScroll(code, position, control);
    }
    std::vector<int> codes;
    std::vector<int> positions;
};

class KnobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        CKnobWnd::RegisterWndClass();
        ASSERT_TRUE(parent.Create("knob", WS_VISIBLE, CRect(0, 0, 120, 120), nullptr, 0));
        ASSERT_TRUE(
            knob.Create(WS_CHILD | WS_VISIBLE | CKnobWnd::kValueStyle, CRect(10, 10, 74, 84), &parent, 1016));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(testsupport::runLoopUntil([&] {
            CRect client;
            knob.GetClientRect(&client);
            return parent.x11WindowId() != 0 && client.Size() == CSize(64, 74);
        }));
        // Lets events still waiting from the window's creation arrive before a test starts sending
        // its own.
        testsupport::runLoopUntil([] { return false; }, 0);
    }
    void TearDown() override
    {
        // The mode is static, so a test that sets it would otherwise change how the knobs of later
        // tests react.
        CKnobWnd::SetKnobMode(0);
        knob.DestroyWindow();
        parent.DestroyWindow();
    }
    void send(UINT message, CPoint point, UINT flags = 0)
    {
        knob.WindowProc(message, flags, MAKELPARAM(point.x, point.y));
    }
    // The height of the monitor that shows the knob, since a vertical drag is scaled by it.
    int monitorHeight() const
    {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_display_get_default(),
                                                                   gtk_widget_get_window(knob.widget())),
                                 &area);
        return area.height;
    }

    KnobParent parent;
    CKnobWnd knob;
};

TEST_F(KnobTest, ScrollCodesAndKeysMoveTheValue)
{
    struct Case
    {
        int minimum, maximum, start;
        UINT code, position;
        int expected;
    };
    // A page on 10..2800 is 93, a thirtieth of the 2790 between the ends: 1000 becomes 907 or
    // 1093, and 2790 + 93 stops at 2800. Codes 6 and 7 jump to the ends. The position 0xFFFF means
    // -1 on a range that starts at -1 but 65535 on 0..65535. The last two codes leave the value
    // alone.
    const Case cases[] = {
        {10, 2800, 1000, SB_PAGEUP, 0, 907},
        {10, 2800, 1000, SB_PAGEDOWN, 0, 1093},
        {10, 2800, 2790, SB_PAGEDOWN, 0, 2800},
        {10, 2800, 1000, 6, 0, 10},
        {10, 2800, 1000, 7, 0, 2800},
        {0, 100, 0, SB_LINEUP, 0, 0},
        {0, 100, 100, SB_LINEDOWN, 0, 100},
        {0, 5, 3, SB_PAGEDOWN, 0, 5},
        {-1, 16383, 5, SB_THUMBTRACK, 0xFFFF, -1},
        {0, 65535, 5, SB_THUMBPOSITION, 0xFFFF, 65535},
        {0, 100, 40, SB_ENDSCROLL, 0, 40},
        {0, 100, 40, 9, 0, 40},
    };
    for (const Case& c : cases) {
        knob.SetRange(c.minimum, c.maximum);
        knob.SetValue(c.start);
        CKnobWnd::OnKnobScroll(c.code, c.position, &knob);
        EXPECT_EQ(knob.GetValue(), c.expected) << c.minimum << ".." << c.maximum << " code " << c.code;
    }
    CKnobWnd::OnKnobScroll(SB_PAGEUP, 0, &parent);  // another control: nothing happens

    knob.SetRange(10, 2800);
    knob.SetValue(1000);
    knob.WindowProc(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(knob.GetValue(), 907);
    // The loop above called OnKnobScroll directly, so the parent has seen only this key press: the
    // move and then the end of scrolling.
    EXPECT_EQ(parent.codes, (std::vector<int>{SB_PAGEUP, SB_ENDSCROLL}));
    knob.WindowProc(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(knob.GetValue(), 2800);
}

TEST_F(KnobTest, PointerTurnsFromTheLowerLeftOverTheTop)
{
    // One step is 0.9 degrees, so 150 steps are 135 degrees from the lower left, which is straight
    // up. A value below the minimum and a reversed range both give -1 instead of a step.
    EXPECT_EQ(CKnobWnd::PointerSteps(50, 0, 100), 150);   // straight up
    EXPECT_EQ(CKnobWnd::PointerSteps(127, 0, 127), 297);  // 267.3 degrees
    EXPECT_EQ(CKnobWnd::PointerSteps(0, 0, 127), 0);
    EXPECT_EQ(CKnobWnd::PointerSteps(-1, 0, 127), -1);  // below the minimum
    EXPECT_EQ(CKnobWnd::PointerSteps(5, 10, 2), -1);    // minimum above maximum
    EXPECT_EQ(CKnobWnd::PointerSteps(2, 1, 1), 299);    // beyond a one-value range: the end
}

TEST_F(KnobTest, DragsWheelAndClicksFollowTheKnobMode)
{
    knob.SetRange(0, 127);
    const CPoint centre = knob.faceRect().CenterPoint();
    // A click changes nothing in any mode.
    for (int mode = 0; mode <= 5; ++mode) {
        CKnobWnd::SetKnobMode(mode);
        knob.SetValue(40);
        send(WM_LBUTTONDOWN, centre, MK_LBUTTON);
        send(WM_LBUTTONUP, centre);
        EXPECT_EQ(knob.GetValue(), 40) << mode;
    }
    // Neither the clicks nor SetValue notify the parent, which also leaves the list empty for the
    // exact comparison after the drag.
    EXPECT_TRUE(parent.codes.empty());

    // Mode 2: a third of the monitor's height up from the minimum reaches the maximum.
    CKnobWnd::SetKnobMode(2);
    knob.SetValue(0);
    // Rounded up so that the drag is not short of a full third: a height of 1000 gives 334. The
    // end point lies above the knob, so its y is negative and must survive the 16 bits of the
    // message parameter.
    const int third = (monitorHeight() + 2) / 3;
    send(WM_LBUTTONDOWN, centre, MK_LBUTTON);
    send(WM_MOUSEMOVE, {centre.x, centre.y - third / 2}, MK_LBUTTON);
    send(WM_MOUSEMOVE, {centre.x, centre.y - third}, MK_LBUTTON);
    send(WM_LBUTTONUP, {centre.x, centre.y - third});
    EXPECT_EQ(knob.GetValue(), 127);
    // One track code for each of the two moves, then the final position and the end on release.
    EXPECT_EQ(parent.codes, (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));

    // Circular: the gap at the bottom keeps the value.
    CKnobWnd::SetKnobMode(0);
    knob.SetValue(40);
    send(WM_LBUTTONDOWN, {centre.x, centre.y + 20}, MK_LBUTTON);
    send(WM_MOUSEMOVE, {centre.x + 5, centre.y + 30}, MK_LBUTTON);
    send(WM_LBUTTONUP, {centre.x - 5, centre.y + 30});
    EXPECT_EQ(knob.GetValue(), 40);
    // Straight up is the middle of the turn: 38400 / 601 is 63 in whole numbers, the middle of
    // 0..127.
    EXPECT_EQ(knob.ValueFromPoint({centre.x, centre.y - 20}), 128 * 300 / 601);

    // One wheel notch moves about 1 % of a large range, one step with Shift.
    knob.SetRange(0, 16383);
    knob.SetValue(0);
    // A wheel message carries screen coordinates, unlike the button and move messages above.
    CPoint screen = centre;
    knob.ClientToScreen(&screen);
    // The high word of wParam is the wheel distance and the low word the key flags. One notch
    // moves 16383 / 100 = 163; with Shift it adds 1.
    knob.WindowProc(WM_MOUSEWHEEL, static_cast<WPARAM>(WHEEL_DELTA) << 16, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(knob.GetValue(), 163);
    knob.WindowProc(WM_MOUSEWHEEL, MK_SHIFT | static_cast<WPARAM>(WHEEL_DELTA) << 16,
                    MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(knob.GetValue(), 164);
}

TEST_F(KnobTest, RealDragInVerticalModeNotifiesTrackThenPositionAndEnd)
{
    CKnobWnd::SetKnobMode(2);
    knob.SetRange(0, 127);
    knob.SetValue(10);
    const std::string id = std::to_string(parent.x11WindowId());
    const CPoint centre = knob.faceRect().CenterPoint();
    // The pointer position is relative to the parent's window, in which the knob sits at (10, 10),
    // hence the 10 added to each coordinate.
    runWhileLooping("xdotool mousemove --window " + id + " " + std::to_string(centre.x + 10) + " " +
                    std::to_string(centre.y + 10) +
                    " mousedown 1 mousemove_relative 0 -10 sleep 0.05 mousemove_relative 0 -20 mouseup 1");
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !parent.codes.empty() && parent.codes.back() == SB_ENDSCROLL; }));
    // Moves may be merged on the way, so only the first code and the last two are fixed, not the
    // number of track codes between.
    ASSERT_GE(parent.codes.size(), 3u);
    EXPECT_EQ(parent.codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(parent.codes[parent.codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(parent.codes.back(), SB_ENDSCROLL);
    // The exact value depends on the monitor's height; 30 pixels upwards must at least raise it.
    EXPECT_GT(knob.GetValue(), 10);
}

TEST_F(KnobTest, DrawingMatchesTheStoredRenderingsAndTheCursorIsTheKnobs)
{
    // A second knob with other style bits, a text and a bitmap face. TearDown does not know it, so
    // the test destroys it itself while the parent still exists.
    CKnobWnd styled;
    ASSERT_TRUE(styled.Create(WS_CHILD | WS_VISIBLE | 0x0F, CRect(0, 0, 64, 74), &parent, 1017));
    styled.SetWindowText("Chan");
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
        CRect client;
        styled.GetClientRect(&client);
        return client.Size() == CSize(64, 74);
    }));
    styled.SetRange(1, 16);
    styled.SetValue(5);
    styled.SetColor(RGB(0, 0, 255));
    knob.SetRange(0, 127);
    knob.SetValue(127);
    knob.SetColor(RGB(255, 0, 0));
    knob.pointerWidth = 2;
    struct Rendering
    {
        CKnobWnd* knob;
        const char* golden;
        bool face;
    };
    // Each rendering gets its own canvas, so nothing of the first knob can show in the second
    // image.
    for (const Rendering& r :
         {Rendering{&knob, "host-app-knob-drawn", false}, {&styled, "host-app-knob-face", true}}) {
        if (r.face) {
            // The face must be loaded before drawing, or the second image would show the drawn
            // face.
            ASSERT_TRUE(r.knob->SetBitmap(146));
        }
        CBitmap canvas;
        canvas.CreateBitmap(64, 74);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&canvas);
        r.knob->DrawAll(&dc);
        EXPECT_EQ(vgui::testing::compareWithGolden(r.golden, testsupport::imageOfSurface(canvas.surface())),
                  "");
    }
    EXPECT_FALSE(knob.SetBitmap(9999));  // no such resource: the drawn face stays

    // Pending events are handled first, then the cursor is read from the knob's own window.
    testsupport::runLoopUntil([] { return false; }, 0);
    GdkCursor* cursor = gdk_window_get_cursor(gtk_widget_get_window(knob.widget()));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_CURSOR_IS_PIXMAP);
    styled.DestroyWindow();
}

}  // namespace
