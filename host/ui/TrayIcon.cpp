/*
 * Wraps a GtkStatusIcon and turns its button events into messages posted to the owner window. Add
 * creates the icon and connects the handlers, Modify changes the tip, and Delete undoes Add so
 * that Add can be called again. The owner is kept as a window handle, not a pointer, so
 * PostMessage can refuse the message once the window is gone.
 */
#include "host/ui/TrayIcon.h"

#include "host/ui/Message.h"
#include "host/ui/Wnd.h"

#include <gtk/gtk.h>

namespace {

std::string cutTip(const std::string& tip)
{
    // The limit counts bytes. With 126 ASCII letters and a two-byte character, the cut at 127
    // splits that character, and the loop drops its first byte to leave 126.
    std::string kept = tip.substr(0, 127);
    // Not inside a UTF-8 sequence.
    while (!kept.empty() && !g_utf8_validate(kept.c_str(), static_cast<gssize>(kept.size()), nullptr))
        kept.pop_back();
    return kept;
}

}  // namespace

// GtkStatusIcon is deprecated in GTK 3; this silences the warnings up to the matching end macro.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

CTrayIcon::~CTrayIcon()
{
    Delete();
}

bool CTrayIcon::Add(CWnd* owner, UINT id, UINT callbackMessage, cairo_surface_t* picture,
                    const std::string& tip)
{
    if (icon_ != nullptr || owner == nullptr || owner->GetSafeHwnd() == 0)
        return false;
    owner_ = owner->GetSafeHwnd();
    id_ = id;
    message_ = callbackMessage;
    GdkPixbuf* pixbuf = nullptr;
    if (picture != nullptr) {
        GdkPixbuf* full = gdk_pixbuf_get_from_surface(picture, 0, 0, cairo_image_surface_get_width(picture),
                                                      cairo_image_surface_get_height(picture));
        if (full != nullptr) {
            pixbuf = gdk_pixbuf_scale_simple(full, 16, 16, GDK_INTERP_BILINEAR);
            g_object_unref(full);
        }
    }
    // Without a picture, or when its conversion fails, a themed icon is shown instead.
    icon_ = pixbuf != nullptr ? gtk_status_icon_new_from_pixbuf(pixbuf)
                              : gtk_status_icon_new_from_icon_name("audio-x-generic");
    if (pixbuf != nullptr)
        g_object_unref(pixbuf);
    gtk_status_icon_set_tooltip_text(icon_, cutTip(tip).c_str());
    auto report = +[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
        auto* self = static_cast<CTrayIcon*>(data);
        LPARAM mouse = 0;
        if (event->type == GDK_BUTTON_PRESS && event->button == 1)
            mouse = WM_LBUTTONDOWN;
        else if (event->type == GDK_2BUTTON_PRESS && event->button == 1)
            mouse = WM_LBUTTONDBLCLK;
        else if (event->type == GDK_BUTTON_RELEASE && event->button == 1)
            mouse = WM_LBUTTONUP;
        else if (event->type == GDK_BUTTON_PRESS && event->button == 3)
            mouse = WM_RBUTTONDOWN;
        // Other events, such as a right button release, leave mouse at 0 and post nothing. For a
        // double click GDK sends the second press first, so WM_LBUTTONDOWN precedes
        // WM_LBUTTONDBLCLK.
        if (mouse != 0)
            ::PostMessage(self->owner_, self->message_, self->id_, mouse);
        return TRUE;
    };
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(report), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(report), this);
    return true;
}

void CTrayIcon::Modify(const std::string& tip)
{
    if (icon_ != nullptr)
        gtk_status_icon_set_tooltip_text(icon_, cutTip(tip).c_str());
}

void CTrayIcon::Delete()
{
    if (icon_ == nullptr)
        return;
    // The handlers hold this object as their data, so they are disconnected before the icon is
    // released.
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
    icon_ = nullptr;
}

bool CTrayIcon::IsEmbedded() const
{
    return icon_ != nullptr && gtk_status_icon_is_embedded(icon_);
}

G_GNUC_END_IGNORE_DEPRECATIONS
