// The smallest system tray, for tests that stand in for the desktop's tray: it owns
// "_NET_SYSTEM_TRAY_S0", announces itself and embeds every icon that asks to dock into a socket of
// its window. The test's main loop must run for icons to dock.
#pragma once

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <X11/Xlib.h>

namespace testsupport {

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
        // The socket stays for the next icon when one goes (by default it would destroy itself).
        g_signal_connect(socket_, "plug-removed", G_CALLBACK(+[](GtkSocket*, gpointer) { return TRUE; }),
                         nullptr);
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
    TestTray(const TestTray&) = delete;
    TestTray& operator=(const TestTray&) = delete;
    // Whether an icon is docked in the tray now.
    bool holdsIcon() const { return gtk_socket_get_plug_window(GTK_SOCKET(socket_)) != nullptr; }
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

}  // namespace testsupport
