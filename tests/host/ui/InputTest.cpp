/*
 * Sends real mouse and keyboard input to a window with xdotool and checks the Windows-style
 * messages that arrive. The fixture shows an InputRecorder, gives it the focus and puts the
 * pointer at a known place. Its run() then issues commands on a worker thread while the main loop
 * delivers the events. The recorder keeps the messages in order of arrival, and the tests compare
 * the sequence first and the parameters after. A separate test registers a window class by name
 * and lets a dialog create its control from it.
 */
#include "host/ui/App.h"
#include "host/ui/Dialog.h"
#include "host/ui/KeyCodes.h"
#include "host/ui/Wnd.h"
#include "support/MainLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using testsupport::runLoopUntil;

struct Message
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the input messages it gets.
class InputRecorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Mouse moves are left out because their number depends on how the pointer travels, and
        // the tests compare exact sequences.
        bool input = (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL && message != WM_MOUSEMOVE) ||
                     (message >= WM_KEYFIRST && message <= WM_KEYLAST);
        if (input)
            received.push_back({message, wParam, lParam});
        // Recorded messages still go to the base class, so the window behaves as it would without
        // the recorder.
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> messages() const
    {
        std::vector<UINT> out;
        for (const Message& m : received)
            out.push_back(m.message);
        return out;
    }
    std::vector<Message> received;
};

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        ASSERT_TRUE(window.Create("input", WS_VISIBLE, CRect(0, 0, 200, 120), nullptr, 0));
        window.ShowWindow(SW_SHOW);
        ASSERT_TRUE(runLoopUntil([&] { return window.x11WindowId() != 0 && window.IsWindowVisible(); }));
        std::string id = std::to_string(window.x11WindowId());
        // The click test relies on this pointer position, 50 across and 40 down, when it reads the
        // coordinates.
        run("xdotool windowfocus --sync " + id + " mousemove --window " + id + " 50 40");
        runLoopUntil([] { return false; }, 0);
        window.SetFocus();
        // Showing, focusing and pointing may already have produced input, so the record is emptied
        // as the last step before the test body.
        window.received.clear();
    }

    // Runs xdotool while the loop goes on, then lets the events arrive.
    void run(const std::string& commands)
    {
        std::atomic<bool> done{false};
        // The shell command blocks until it ends, so it gets its own thread and this one stays
        // free to handle the events it causes.
        std::thread worker([&] {
            EXPECT_EQ(std::system(commands.c_str()), 0) << commands;
            done = true;
        });
        runLoopUntil([&] { return done.load(); });
        // The worker uses done and commands by reference, so it must have ended before this
        // function returns, even if the loop gave up waiting.
        worker.join();
        runLoopUntil([] { return false; }, 0);
    }

    InputRecorder window;
};

TEST_F(InputTest, ClicksDoubleClicksAndWheelNotches)
{
    // The pauses of 0.6 seconds keep the single click from pairing with the next ones, while the
    // 80 ms delay is short enough to make a double click.
    run("xdotool click 1 && sleep 0.6 && xdotool click --repeat 2 --delay 80 1 && sleep 0.6 && xdotool click "
        "3 "
        "&& xdotool click 4 && xdotool click 5");
    // Ten messages are due: two for the single click, four for the double click, two for the right
    // button and one for each of the two wheel steps.
    ASSERT_TRUE(runLoopUntil([&] { return window.messages().size() >= 10; })) << window.messages().size();
    // The second press of the pair arrives as a double click in place of a button-down, but its
    // release is an ordinary button-up.
    std::vector<UINT> expected = {WM_LBUTTONDOWN,   WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                                  WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                  WM_MOUSEWHEEL,    WM_MOUSEWHEEL};
    EXPECT_EQ(window.messages(), expected);
    const Message& down = window.received.front();
    EXPECT_EQ(down.wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(down.lParam)), 50);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(down.lParam)), 40);
    std::vector<short> notches;
    // X reports the wheel as buttons 4 and 5. The distance is a signed value in the high word, so
    // the cast to short is needed: -120 is stored as 0xFF88 and would otherwise read as 65416.
    for (const Message& m : window.received)
        if (m.message == WM_MOUSEWHEEL)
            notches.push_back(static_cast<short>(HIWORD(m.wParam)));
    EXPECT_EQ(notches, (std::vector<short>{WHEEL_DELTA, -WHEEL_DELTA}));
}

TEST_F(InputTest, KeysCarryVirtualKeysScanCodesAndCharacters)
{
    run("xdotool key q Up");
    ASSERT_TRUE(runLoopUntil([&] { return window.messages().size() >= 5; }));
    // The letter gives a character message between press and release; the arrow key gives none,
    // which makes five in all.
    std::vector<UINT> expected = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_KEYUP};
    EXPECT_EQ(window.messages(), expected);
    const Message& q = window.received[0];
    EXPECT_EQ(q.wParam, static_cast<WPARAM>('Q'));
    EXPECT_EQ((q.lParam >> 16) & 0xFF, 0x10);
    EXPECT_EQ(window.received[1].wParam, static_cast<WPARAM>('q'));
    EXPECT_NE(window.received[2].lParam & (LPARAM(1) << 31), 0);  // a release
    const Message& up = window.received[3];
    EXPECT_EQ(up.wParam, static_cast<WPARAM>(VK_UP));
    EXPECT_EQ((up.lParam >> 16) & 0xFF, 0x48);
    EXPECT_NE(up.lParam & (LPARAM(1) << 24), 0);  // extended
}

// A window class registered by name stands in a dialog's control list.
class Swatch : public CWnd
{
public:
    int OnCreate() override
    {
        ++created;
        return 0;
    }
    // The count covers the whole process and isn't reset here, so another test that creates a
    // Swatch would upset the expected 1.
    static inline int created = 0;
};

TEST(WindowClasses, RegisteredClassesStandInDialogs)
{
    ASSERT_TRUE(initializeUi());
    // The name must be registered before the dialog runs, because its template refers to the class
    // by name alone.
    registerWindowClass("Color", [] { return new Swatch; });
    class WithSwatch : public CDialog
    {
    public:
        WithSwatch()
            : CDialog(DialogTemplate{"Colours",
                                     {100, 60},
                                     {{ControlKind::Custom, 1075, "", {7, 7, 27, 27}, WS_TABSTOP, "Color"},
                                      {ControlKind::Custom, 1076, "", {30, 7, 50, 27}, 0, "Unknown"},
                                      {ControlKind::DefPushButton, IDOK, "OK", {43, 40, 93, 54}}}})
        {}
        BOOL OnInitDialog() override
        {
            CDialog::OnInitDialog();
            found = dynamic_cast<Swatch*>(GetDlgItem(1075)) != nullptr;
            unknownMissing = GetDlgItem(1076) == nullptr;
            // Ending the dialog during its own initialization lets DoModal return with no user
            // input.
            EndDialog(IDOK);
            return TRUE;
        }
        bool found = false;
        bool unknownMissing = false;
    } dialog;
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // A class nobody registered doesn't stop the dialog: its control is missing and the error
    // output names the class.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"Unknown\""), std::string::npos);
    EXPECT_TRUE(dialog.found);
    EXPECT_TRUE(dialog.unknownMissing);
    EXPECT_EQ(Swatch::created, 1);
    unregisterWindowClass("Color");
    EXPECT_EQ(makeWindowOfClass("Color"), nullptr);
}

}  // namespace
