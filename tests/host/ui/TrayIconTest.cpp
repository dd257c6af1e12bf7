// The notification-area icon with and without a tray: the test stands in for the desktop's tray
// (it owns the tray selection and embeds the icons that ask to dock) and clicks the icon with
// xdotool.
#include "host/ui/App.h"
#include "host/ui/TrayIcon.h"
#include "host/ui/Wnd.h"
#include "support/MainLoop.h"
#include "support/TestTray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::runLoopUntil;
using testsupport::TestTray;

constexpr UINT kTrayMessage = 2953;

// A window that keeps the icon's reports.
class TrayOwner : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kTrayMessage) {
            reports.push_back({wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<std::pair<WPARAM, LPARAM>> reports;
};

}  // namespace

TEST(TrayIcon, ShowsOnlyInATrayAndReportsTheMouse)
{
    ASSERT_TRUE(initializeUi()) << "no display";
    TrayOwner owner;
    ASSERT_TRUE(owner.Create("tray owner", 0, CRect(0, 0, 50, 50), nullptr, 0));

    // Without a tray the icon is offered but never shown.
    CTrayIcon alone;
    ASSERT_TRUE(alone.Add(&owner, 128, kTrayMessage, nullptr, "Norva 2"));
    EXPECT_FALSE(alone.Add(&owner, 128, kTrayMessage, nullptr, "twice"));
    runLoopUntil([] { return false; }, 1);
    EXPECT_FALSE(alone.IsEmbedded());
    alone.Delete();
    EXPECT_FALSE(alone.Exists());

    auto tray = std::make_unique<TestTray>();
    CTrayIcon icon;
    ASSERT_TRUE(icon.Add(&owner, 128, kTrayMessage, nullptr, std::string(200, 'x')));
    ASSERT_TRUE(runLoopUntil([&] { return icon.IsEmbedded(); }));
    // The tray maps the icon once the embedding settled.
    runLoopUntil([] { return false; }, 1);
    const std::string click =
        "xdotool mousemove --window " + std::to_string(tray->windowId()) + " 12 12 click 1 click 3";
    ASSERT_EQ(std::system(click.c_str()), 0);
    ASSERT_TRUE(runLoopUntil([&] { return owner.reports.size() >= 3; }));
    EXPECT_EQ(owner.reports[0], (std::pair<WPARAM, LPARAM>{128, WM_LBUTTONDOWN}));
    EXPECT_EQ(owner.reports[1], (std::pair<WPARAM, LPARAM>{128, WM_LBUTTONUP}));
    EXPECT_EQ(owner.reports[2], (std::pair<WPARAM, LPARAM>{128, WM_RBUTTONDOWN}));
    // The tray goes first, as a desktop's panel may; the icon is then no longer shown.
    tray.reset();
    EXPECT_TRUE(runLoopUntil([&] { return !icon.IsEmbedded(); }));
    icon.Delete();
    owner.DestroyWindow();
}
