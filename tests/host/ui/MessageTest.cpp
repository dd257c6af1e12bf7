/*
 * Checks messages and timers on a live window. The fixture's window stores the timer ids it is
 * given and the one registered message it looks for, and the tests iterate the GLib main loop
 * until those lists hold what they wait for. Posting and sending are also tried from other threads
 * and on the handle of a deleted window.
 */
#include "host/ui/App.h"
#include "host/ui/Message.h"
#include "host/ui/Wnd.h"
#include "support/WaitFor.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Runs the main loop until the condition holds or two seconds pass.
template <typename Condition>
bool runUntil(Condition done)
{
    auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(2));
    while (!done() && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, TRUE);
    // Asked once more after the loop, so a condition that came true in the last iteration still
    // counts.
    return done();
}

class Recorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == midiMessage) {
            received.push_back({wParam, lParam});
            // The answer depends on lParam, so a sender can tell that its own message was handled:
            // 41 comes back as 42.
            return static_cast<LRESULT>(lParam) + 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override { ticks.push_back(id); }

    const UINT midiMessage = RegisterWindowMessage("MidiKbd");
    std::vector<std::pair<WPARAM, LPARAM>> received;
    std::vector<UINT_PTR> ticks;
};

class MessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        ASSERT_TRUE(window.Create("test", WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    }
    Recorder window;
};

TEST_F(MessageTest, RegisteredNamesGiveOneNumberEach)
{
    UINT midi = RegisterWindowMessage("MidiKbd");
    EXPECT_GE(midi, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("MidiKbd"), midi);
    EXPECT_NE(RegisterWindowMessage("CSEHandler"), midi);
}

TEST_F(MessageTest, MessagesFromFourThreadsArriveInPostingOrderPerThread)
{
    constexpr int perThread = 500;
    // The handle and the number are copied out first, so the threads capture plain values and
    // never touch the window object.
    HWND target = window.GetSafeHwnd();
    UINT message = window.midiMessage;
    std::vector<std::thread> threads;
    for (WPARAM thread = 0; thread < 4; ++thread)
        threads.emplace_back([=] {
            for (LPARAM n = 0; n < perThread; ++n)
                EXPECT_TRUE(PostMessage(target, message, thread, n));
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(runUntil([&] { return window.received.size() == 4 * perThread; }));
    // next[t] is the n expected next from thread t. Messages of different threads may interleave
    // freely, but each thread's own must read 0, 1, 2 and so on.
    LPARAM next[4] = {0, 0, 0, 0};
    for (auto [thread, n] : window.received) {
        ASSERT_LT(thread, 4u);
        EXPECT_EQ(n, next[thread]++);
    }
}

TEST_F(MessageTest, SendAnswersAndMessagesForGoneWindowsAreDropped)
{
    EXPECT_EQ(window.SendMessage(window.midiMessage, 1, 41), 42);
    LRESULT fromThread = 0;
    std::thread sender([&] { fromThread = SendMessage(window.GetSafeHwnd(), window.midiMessage, 1, 9); });
    // The count of 2 includes the direct send above. The loop has to run before the join, since a
    // sender waiting for this thread's answer would otherwise never finish.
    ASSERT_TRUE(runUntil([&] { return window.received.size() == 2; }));
    sender.join();
    EXPECT_EQ(fromThread, 10);

    auto* gone = new Recorder;
    ASSERT_TRUE(gone->Create("gone", 0, CRect(0, 0, 10, 10), nullptr, 0));
    HWND handle = gone->GetSafeHwnd();
    EXPECT_TRUE(PostMessage(handle, gone->midiMessage, 0, 0));
    delete gone;  // the queued message must find nothing
    EXPECT_FALSE(PostMessage(handle, window.midiMessage, 0, 0));
    EXPECT_EQ(SendMessage(handle, window.midiMessage, 0, 0), 0);
    pumpPendingMessages();
}

TEST_F(MessageTest, TimersFireByIdUntilKilled)
{
    window.SetTimer(1, 10);
    window.SetTimer(100, 25);
    // Two ticks of the 25 ms timer take about 50 ms, time for some five ticks of the 10 ms one, of
    // which three are required.
    ASSERT_TRUE(runUntil([&] { return std::count(window.ticks.begin(), window.ticks.end(), 100u) >= 2; }));
    EXPECT_GE(std::count(window.ticks.begin(), window.ticks.end(), 1u), 3);
    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    window.KillTimer(100);
    window.ticks.clear();
    window.SetTimer(6, 5);
    window.SetTimer(6, 5);  // set again: still one timer
    ASSERT_TRUE(runUntil([&] { return window.ticks.size() >= 2; }));
    for (UINT_PTR id : window.ticks)
        EXPECT_EQ(id, 6u);
    window.DestroyWindow();  // timers end with their window
    pumpPendingMessages();
}

}  // namespace
