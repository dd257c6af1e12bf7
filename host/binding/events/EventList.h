#pragma once

#include "host/midi/messages/HostEvents.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The event list handed to and from a plug-in (the VST 2 layout): a count, a reserved word and
// the event pointers, as many as the block has room for.
struct VstEvents
{
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// The list's pointers (the block holds as many as it was made with, past the two declared).
inline VstEvent** EventSlots(VstEvents* list)
{
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(list) + offsetof(VstEvents, events));
}

// A parameter change carried in an event slot: the change's sample offset in the delta frames.
constexpr int32_t kHostParameterChangeKind = 4;

struct VstParameterChangeEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    double value;
    uint32_t id;
};
static_assert(sizeof(VstParameterChangeEvent) == 32 && offsetof(VstParameterChangeEvent, id) == 24);

// The list's block with room for `capacity` pointers.
struct VstEventsDeleter
{
    void operator()(VstEvents* events) const;
};
using VstEventsPtr = std::unique_ptr<VstEvents, VstEventsDeleter>;

// A list with room for n pointers, count n, every pointer null; null when it cannot be made.
VstEventsPtr NewVstEvents(int n);
