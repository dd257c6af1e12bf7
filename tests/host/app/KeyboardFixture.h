// A keyboard window in a shown top-level window that records what the keyboard sends.
#pragma once

#include "host/app/MidiKeyWnd.h"
#include "host/resources/HostResources.h"
#include "host/ui/App.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace keyboardtest {

using Midi = std::array<int, 3>;

// Receives the keyboard's messages as the main frame does.
class MidiReceiver : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CMidiKeyWnd::kDefaultNotifyMessage) {
            const auto data = static_cast<DWORD>(lParam);
            received.push_back({static_cast<int>(data & 0xFF), static_cast<int>((data >> 8) & 0xFF),
                                static_cast<int>((data >> 16) & 0xFF)});
            wParams.push_back(wParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<Midi> take()
    {
        std::vector<Midi> out;
        out.swap(received);
        return out;
    }
    std::vector<Midi> received;
    std::vector<WPARAM> wParams;
};

// Runs a shell command while the main loop goes on, then lets its events arrive.
inline void runWhileLooping(const std::string& command)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        done = true;
    });
    testsupport::runLoopUntil([&] { return done.load(); }, 20);
    worker.join();
    testsupport::runLoopUntil([] { return false; }, 0);
}

// "x y" of a point of a child window in its top-level window, for xdotool's --window moves.
inline std::string pointInTopLevel(const CWnd& child, const CWnd& topLevel, int x, int y)
{
    gint wx = 0, wy = 0;
    gtk_widget_translate_coordinates(child.widget(), topLevel.widget(), x, y, &wx, &wy);
    return std::to_string(wx) + " " + std::to_string(wy);
}

class KeyboardTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 80;

    void SetUp() override
    {
        ASSERT_TRUE(initializeUi()) << "no display";
        registerHostResources();
        CMidiKeyWnd::RegisterWndClass();
        ASSERT_TRUE(frame.Create("keyboard", WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr, 0));
        ASSERT_TRUE(keyboard.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), &frame, 1049));
        frame.ShowWindow(SW_SHOW);
        ASSERT_TRUE(
            testsupport::runLoopUntil([&] { return frame.x11WindowId() != 0 && frame.IsWindowVisible(); }));
        ASSERT_TRUE(testsupport::runLoopUntil([&] {
            CRect client;
            keyboard.GetClientRect(&client);
            return client.Size() == CSize(kWidth, kHeight);
        }));
        testsupport::runLoopUntil([] { return false; }, 0);
        frame.take();
    }
    void TearDown() override
    {
        keyboard.DestroyWindow();
        frame.DestroyWindow();
    }

    void mouse(UINT message, CPoint point)
    {
        UINT flags = 0;
        if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE)
            flags = MK_LBUTTON;
        else if (message == WM_RBUTTONDOWN)
            flags = MK_RBUTTON;
        keyboard.WindowProc(message, flags, MAKELPARAM(point.x, point.y));
    }
    void key(UINT scanCode, bool down) { EXPECT_TRUE(keyboard.HandleKey(scanCode, down)) << scanCode; }
    // A point inside a key's lower (white) or upper (black) part, at a given row.
    CPoint pointOn(int note, int y) const
    {
        const CRect rect =
            keyboard.isWhiteKey(note) ? keyboard.keyLowerRect(note) : keyboard.keyUpperRect(note);
        return {(rect.left + rect.right) / 2, y};
    }

    MidiReceiver frame;
    CMidiKeyWnd keyboard;
};

}  // namespace keyboardtest
