/*
 * Checks the keyboard window's looks and its response to real input. One test draws a prepared
 * state into a bitmap and compares it with a stored image. Another uses xdotool for clicks, keys
 * and a wheel drag, and reads the MIDI messages that the fixture's frame has recorded. Those
 * events come through the display server, so the main loop has to run while the command works.
 */
#include "KeyboardFixture.h"

#include "host/midi/KbdSettings.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "support/SurfaceImage.h"

#include <gtk/gtk.h>

namespace {

using keyboardtest::KeyboardTest;
using keyboardtest::Midi;
using keyboardtest::runWhileLooping;

TEST_F(KeyboardTest, DrawingMatchesTheStoredRendering)
{
    SKbdSettings settings;
    settings.keyCount = 25;
    settings.firstKey = 48;
    settings.octaveIndicators = 1;
    settings.keyLabels = 1;
    settings.keyColors[0] = RGB(40, 40, 90);
    settings.wheels[0].layout = 0xC1 | 0x02 | 0x20;  // label, buttons below, sunken
    std::snprintf(settings.wheels[0].label, sizeof settings.wheels[0].label, "P");
    // The range is 25 keys from 48, so 48 to 72, and both held notes below fall inside it.
    keyboard.ApplySettings(settings);
    keyboard.ShowMidiMessage(0x90 | 62 << 8 | 90 << 16);  // a held white key
    keyboard.ShowMidiMessage(0x90 | 66 << 8 | 90 << 16);  // and a black one
    // The packed message has the status in the low byte and the data bytes above it. A bend is low
    // + 128 * high, here 12800 against 8192 at the centre.
    keyboard.ShowMidiMessage(0xE0 | 0 << 8 | 100 << 16);  // the pitch wheel up
    CBitmap canvas;
    canvas.CreateBitmap(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&canvas);
    // The background goes first, as PaintArea draws over it.
    keyboard.EraseArea(&dc);
    keyboard.PaintArea(&dc, CRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(
        vgui::testing::compareWithGolden("host-app-keyboard", testsupport::imageOfSurface(canvas.surface())),
        "");
}

TEST_F(KeyboardTest, TheWindowShowsTheKeyboardCursor)
{
    GdkWindow* window = gtk_widget_get_window(keyboard.widget());
    ASSERT_NE(window, nullptr);
    GdkCursor* cursor = gdk_window_get_cursor(window);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_CURSOR_IS_PIXMAP);  // made from the image
}

TEST_F(KeyboardTest, RealClicksKeysAndWheelDragsPlay)
{
    keyboard.SetWheelCount(1);
    const std::string id = std::to_string(frame.x11WindowId());
    const CRect c4 = keyboard.keyLowerRect(60);
    const CRect well = keyboard.wheel(0).well;
    // The lowest row of the key is clicked, where a press has full velocity, 127. The keyboard
    // fills the frame from (0, 0), so its coordinates also serve for the frame's window.
    const std::string at = std::to_string(c4.CenterPoint().x) + " " + std::to_string(c4.bottom - 1);
    runWhileLooping("xdotool windowfocus --sync " + id + " mousemove --window " + id + " " + at +
                    " click 1 sleep 0.1 key q z");
    // The click, q and z each give a note on and a note off, six messages in all. The keys play
    // notes 60 and 48 at velocity 48.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return frame.received.size() >= 6; }));
    const std::vector<Midi> expected = {{0x90, 60, 127}, {0x80, 60, 64}, {0x90, 60, 48},
                                        {0x80, 60, 64},  {0x90, 48, 48}, {0x80, 48, 64}};
    EXPECT_EQ(frame.take(), expected);
    runWhileLooping("xdotool mousemove --window " + id + " " + std::to_string(well.CenterPoint().x) + " " +
                    std::to_string(well.top + 2) + " mousedown 1 mousemove_relative 0 10 mouseup 1");
    // Released at the end: the last bend is the centre's.
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
        return frame.received.size() >= 2 && frame.received.back() == Midi{0xE0, 0, 64};
    }));
    const std::vector<Midi> bends = frame.take();
    ASSERT_GE(bends.size(), 2u);
    for (const Midi& bend : bends)
        EXPECT_EQ(bend[0], 0xE0);
    EXPECT_EQ(bends.back(), (Midi{0xE0, 0, 64}));  // back to the centre on release
    // take() empties only the messages, so this covers the clicks and keys as well as the bends.
    for (WPARAM wParam : frame.wParams)
        EXPECT_EQ(wParam, 0u);
}

}  // namespace
