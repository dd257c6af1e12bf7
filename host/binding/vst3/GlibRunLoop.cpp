/*
 * Connects plug-in event and timer handlers to GLib sources. Each registration makes an Entry that
 * owns one handler reference and one source id; the static callbacks receive the bare handler
 * pointer, so that reference must outlive the source. The unregister calls, Clear and the
 * destructor all end in Remove, which keeps this order.
 */
#include "host/binding/vst3/GlibRunLoop.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <limits>

using namespace vst3;

GlibRunLoop::~GlibRunLoop()
{
    Clear();
}

int GlibRunLoop::OnFd(int fd, unsigned, void* data)
{
    auto* handler = static_cast<Linux::IEventHandler*>(data);
    // The handler may unregister itself inside the call.
    handler->addRef();
    handler->onFDIsSet(fd);
    handler->release();
    return G_SOURCE_CONTINUE;
}

int GlibRunLoop::OnTimer(void* data)
{
    auto* handler = static_cast<Linux::ITimerHandler*>(data);
    // As in OnFd, the extra reference keeps the handler alive if it unregisters its own timer
    // during the call.
    handler->addRef();
    handler->onTimer();
    handler->release();
    return G_SOURCE_CONTINUE;
}

tresult GlibRunLoop::RegisterEventHandler(Linux::IEventHandler* handler, int fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    // A descriptor has at most one watch, but one handler may watch several descriptors.
    for (const auto& entry : entries_)
        if (entry->eventHandler && entry->fd == fd)
            return kInvalidArgument;
    auto entry = std::make_unique<Entry>();
    entry->eventHandler = handler;
    entry->fd = fd;
    handler->addRef();
    // Hang-up and error conditions also wake the handler, which is told the descriptor but not the
    // condition.
    entry->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  reinterpret_cast<GUnixFDSourceFunc>(&GlibRunLoop::OnFd), handler);
    entries_.push_back(std::move(entry));
    return kResultOk;
}

tresult GlibRunLoop::UnregisterEventHandler(Linux::IEventHandler* handler)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return handler && entry->eventHandler == handler;
    });
    if (found == entries_.end())
        return kResultFalse;
    // Just the earliest watch goes: a handler registered for descriptors 5 and 7 needs two calls.
    Remove(static_cast<size_t>(found - entries_.begin()));
    return kResultOk;
}

tresult GlibRunLoop::RegisterTimer(Linux::ITimerHandler* handler, uint64 milliseconds)
{
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    auto entry = std::make_unique<Entry>();
    entry->timerHandler = handler;
    handler->addRef();
    // GLib takes a guint interval, so a longer time is cut to the guint maximum instead of
    // wrapping to a short one.
    const auto interval =
        static_cast<guint>(std::min<uint64>(milliseconds, std::numeric_limits<guint>::max()));
    entry->source = g_timeout_add(interval, &GlibRunLoop::OnTimer, handler);
    entries_.push_back(std::move(entry));
    return kResultOk;
}

tresult GlibRunLoop::UnregisterTimer(Linux::ITimerHandler* handler)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return handler && entry->timerHandler == handler;
    });
    if (found == entries_.end())
        return kResultFalse;
    Remove(static_cast<size_t>(found - entries_.begin()));
    return kResultOk;
}

void GlibRunLoop::Remove(size_t index)
{
    // The entry leaves the list before its handler is released, so a release that calls back into
    // this object finds no half-removed entry. The source goes first, as its callback uses the
    // handler.
    std::unique_ptr<Entry> entry = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    if (entry->source)
        g_source_remove(entry->source);
    if (entry->eventHandler)
        entry->eventHandler->release();
    if (entry->timerHandler)
        entry->timerHandler->release();
}

void GlibRunLoop::Clear()
{
    while (!entries_.empty())
        Remove(entries_.size() - 1);
}
