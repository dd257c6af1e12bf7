// Tells the program when the system is about to sleep and when it woke up: logind's
// PrepareForSleep signal on the system bus, delivered on the main loop. Without a system bus or
// logind nothing is ever told.
#pragma once

#include <functional>

typedef struct _GDBusConnection GDBusConnection;

class SleepNotifier
{
public:
    // suspending: true before the system sleeps, false after it resumed.
    explicit SleepNotifier(std::function<void(bool suspending)> onChange);
    ~SleepNotifier();
    SleepNotifier(const SleepNotifier&) = delete;
    SleepNotifier& operator=(const SleepNotifier&) = delete;

    // Whether the system bus answered (the signal can arrive).
    bool connected() const { return subscription_ != 0; }

private:
    std::function<void(bool)> onChange_;
    GDBusConnection* bus_ = nullptr;
    unsigned subscription_ = 0;
};
