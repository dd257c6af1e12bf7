// The notification-area icon with and without a tray: the test stands in for the desktop's tray
// (it owns the tray selection and embeds the icons that ask to dock) and clicks the icon with
// xdotool.
#include "host/ui/App.h"
#include "host/ui/TrayIcon.h"
#include "host/ui/Wnd.h"
#include "support/MainLoop.h"

#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::runLoopUntil;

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

// The smallest system tray: it owns "_NET_SYSTEM_TRAY_S0", announces itself and embeds every
// icon that asks to dock into a socket of its window.
class TestTray
{
public:
    TestTray()
    {
        display_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        const Window root = DefaultRootWindow(display_);
        manager_ = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
        const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(display_, selection, manager_, CurrentTime);
        gdk_window_add_filter(nullptr, &TestTray::filter, this);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        socket_ = gtk_socket_new();
        gtk_widget_set_size_request(socket_, 24, 24);
        gtk_container_add(GTK_CONTAINER(window_), socket_);
        gtk_widget_show_all(window_);
        XClientMessageEvent announce{};
        announce.type = ClientMessage;
        announce.window = root;
        announce.message_type = XInternAtom(display_, "MANAGER", False);
        announce.format = 32;
        announce.data.l[0] = CurrentTime;
        announce.data.l[1] = static_cast<long>(selection);
        announce.data.l[2] = static_cast<long>(manager_);
        XSendEvent(display_, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&announce));
        XFlush(display_);
    }
    ~TestTray()
    {
        gdk_window_remove_filter(nullptr, &TestTray::filter, this);
        gtk_widget_destroy(window_);
        XDestroyWindow(display_, manager_);
        XFlush(display_);
    }
    unsigned long windowId() const { return GDK_WINDOW_XID(gtk_widget_get_window(window_)); }

private:
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<TestTray*>(data);
        auto* event = static_cast<XEvent*>(native);
        if (event->type != ClientMessage || event->xclient.window != self->manager_ ||
            event->xclient.message_type != self->opcode_ || event->xclient.data.l[1] != 0)
            return GDK_FILTER_CONTINUE;
        gtk_socket_add_id(GTK_SOCKET(self->socket_), static_cast<Window>(event->xclient.data.l[2]));
        return GDK_FILTER_REMOVE;
    }

    Display* display_ = nullptr;
    Window manager_ = 0;
    Atom opcode_ = 0;
    GtkWidget* window_ = nullptr;
    GtkWidget* socket_ = nullptr;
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
