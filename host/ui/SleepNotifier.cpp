/*
 * Subscribes to logind's sleep signal on construction and passes its flag to the stored callback
 * until destruction. If the bus cannot be reached, the object stays unconnected and silent.
 */
#include "host/ui/SleepNotifier.h"

#include <gio/gio.h>

SleepNotifier::SleepNotifier(std::function<void(bool suspending)> onChange) : onChange_(std::move(onChange))
{
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus_ == nullptr) {
        g_clear_error(&error);
        return;
    }
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            // The signal must carry exactly one boolean, since g_variant_get needs a matching
            // type.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
                return;
            gboolean suspending = FALSE;
            g_variant_get(parameters, "(b)", &suspending);
            auto* self = static_cast<SleepNotifier*>(data);
            if (self->onChange_)
                self->onChange_(suspending != FALSE);
        },
        this, nullptr);
}

SleepNotifier::~SleepNotifier()
{
    if (bus_ != nullptr) {
        // The subscription holds a raw pointer to this object, so it is ended before the bus
        // reference is given up.
        if (subscription_ != 0)
            g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}
