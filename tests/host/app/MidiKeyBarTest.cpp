/*
 * Puts the keyboard bar into a real frame window and checks both directions of its traffic. Clicks
 * and keys made with xdotool travel through the bar's keyboard to the frame as one registered
 * message, which the frame unpacks into a list of MIDI triples. MIDI given to the bar shows on its
 * keys. Both depend on the fixture, which applies the default settings, names the frame as
 * receiver and waits for the layout.
 */
#include "KeyboardFixture.h"

#include "host/app/MidiKeyBar.h"
#include "host/midi/KbdSettings.h"
#include "host/ui/Message.h"

namespace {

using keyboardtest::Midi;
using keyboardtest::runWhileLooping;

// The main frame's share: messages of the registered "MidiKbd" number.
class KeyboardFrame : public CFrameWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The number is obtained at run time and so cannot be a case label. The lowest byte is the
        // status, then come two data bytes: 0x7F3090 becomes {0x90, 48, 127}.
        if (message == midiKbd && wParam == 0) {
            const auto data = static_cast<DWORD>(lParam);
            received.push_back({static_cast<int>(data & 0xFF), static_cast<int>((data >> 8) & 0xFF),
                                static_cast<int>((data >> 16) & 0xFF)});
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    UINT midiKbd = RegisterWindowMessage("MidiKbd");
    std::vector<Midi> received;
};

class MidiKeyBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        // The window class has to be registered before the bar creates a keyboard of that class.
        CMidiKeyWnd::RegisterWndClass();
        ASSERT_TRUE(frame.CreateFrame("Keyboard bar", CRect(0, 0, 640, 240)));
        ASSERT_TRUE(bar.Create(&frame));
        bar.ApplySettings(SKbdSettings());
        bar.SetNotifyWnd(&frame);
        bar.SetNotifyMessage(frame.midiKbd);
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        // The tests compute pixel positions from the keys, so they must wait for a laid-out width
        // and a realized window.
        ASSERT_TRUE(
            testsupport::runLoopUntil([&] { return keyboardWidth() > 100 && frame.x11WindowId() != 0; }));
        testsupport::runLoopUntil([] { return false; }, 0);
    }
    // Destroying the frame takes its child windows with it, so the bar needs no call of its own.
    void TearDown() override { frame.DestroyWindow(); }
    int keyboardWidth() const
    {
        CRect client;
        bar.keyboard()->GetClientRect(&client);
        return client.Width();
    }

    KeyboardFrame frame;
    CMidiKeyBar bar;
};

TEST_F(MidiKeyBarTest, TheKeyboardFillsTheBarWithTheDefaultSettings)
{
    CMidiKeyWnd& keyboard = *bar.keyboard();
    EXPECT_EQ(bar.GetWindowText(), " MIDI Keyboard");
    EXPECT_EQ(bar.GetDlgCtrlID(), 59397);
    EXPECT_EQ(keyboard.GetDlgCtrlID(), 1049);
    EXPECT_EQ(keyboard.GetFont(), defaultGuiFont());
    EXPECT_EQ(bar.horizontalSize().cy, 70);
    EXPECT_EQ(keyboard.keyCount(), 61);
    EXPECT_EQ(keyboard.firstKey(), 36);
    ASSERT_EQ(keyboard.wheelCount(), 2);
    EXPECT_EQ(keyboard.wheel(0).flags & (CMidiKeyWnd::WheelLabel | CMidiKeyWnd::WheelButtons), 0u);
    CRect client;
    bar.GetClientRect(&client);
    EXPECT_EQ(keyboardWidth(), client.Width());
    // 61 keys from 36 end at 96. That key must fit, with at most 2 pixels left over.
    EXPECT_LE(keyboard.keyUpperRect(96).right, keyboardWidth());
    EXPECT_GE(keyboard.keyUpperRect(96).right, keyboardWidth() - 2);

    // A wider frame lays the keys out again at its new width.
    const int before = keyboardWidth();
    frame.MoveWindow(0, 0, 900, 240);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return keyboardWidth() > before; }));
    EXPECT_GE(keyboard.keyUpperRect(96).right, keyboardWidth() - 2);
}

TEST_F(MidiKeyBarTest, RealClicksAndKeysReachTheFrameAsMidiKbd)
{
    CMidiKeyWnd& keyboard = *bar.keyboard();
    const CRect c3 = keyboard.keyLowerRect(48);
    const std::string id = std::to_string(frame.x11WindowId());
    // The click lands on the key's last row, where the velocity is the full 127. The computer keys
    // q and z play 60 and 48 at the settings' velocity of 100.
    runWhileLooping("xdotool windowfocus --sync " + id + " mousemove --window " + id + " " +
                    keyboardtest::pointInTopLevel(keyboard, frame, c3.CenterPoint().x, c3.bottom - 1) +
                    " click 1 sleep 0.1 key q z");
    // Three notes, each with its on and off, make six messages.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return frame.received.size() >= 6; }));
    const std::vector<Midi> expected = {{0x90, 48, 127}, {0x80, 48, 64},  {0x90, 60, 100},
                                        {0x80, 60, 64},  {0x90, 48, 100}, {0x80, 48, 64}};
    EXPECT_EQ(frame.received, expected);
    // Incoming MIDI is mirrored on the keys.
    bar.ShowMidiMessage(0x90 | 50 << 8 | 70 << 16);
    EXPECT_EQ(keyboard.heldValue(50), 70);
}

}  // namespace
