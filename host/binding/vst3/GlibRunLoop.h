#pragma once

// The host's Linux run loop for plug-in editors on the GLib main loop of the interface thread:
// descriptor watches and timers, each holding a reference to its handler until it is unregistered
// or the loop is cleared.

#include "sdk/vst3/irunloop.h"

#include <functional>
#include <memory>
#include <vector>

class GlibRunLoop
{
public:
    GlibRunLoop() = default;
    ~GlibRunLoop();
    GlibRunLoop(const GlibRunLoop&) = delete;
    GlibRunLoop& operator=(const GlibRunLoop&) = delete;

    // kInvalidArgument for a null handler, a negative descriptor or one already watched.
    vst3::tresult RegisterEventHandler(vst3::Linux::IEventHandler* handler, int fd);
    // kResultFalse when the handler has no watch.
    vst3::tresult UnregisterEventHandler(vst3::Linux::IEventHandler* handler);
    // kInvalidArgument for a null handler or 0 ms.
    vst3::tresult RegisterTimer(vst3::Linux::ITimerHandler* handler, vst3::uint64 milliseconds);
    vst3::tresult UnregisterTimer(vst3::Linux::ITimerHandler* handler);

    // Removes every watch and timer and releases their handlers.
    void Clear();
    int HandlerCount() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry
    {
        vst3::Linux::IEventHandler* eventHandler = nullptr;
        vst3::Linux::ITimerHandler* timerHandler = nullptr;
        int fd = -1;
        unsigned source = 0;
    };

    static int OnFd(int fd, unsigned condition, void* data);
    static int OnTimer(void* data);
    void Remove(size_t index);
    // Removes the first entry that matches; kResultFalse when none does.
    vst3::tresult RemoveWhere(const std::function<bool(const Entry&)>& matches);

    std::vector<std::unique_ptr<Entry>> entries_;
};
