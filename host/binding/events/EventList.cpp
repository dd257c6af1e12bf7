/*
 * Makes and frees an event list as one raw block, struct and pointers together, so the deleter
 * pairs with operator new.
 */
#include "host/binding/events/EventList.h"

#include <new>

void VstEventsDeleter::operator()(VstEvents* events) const
{
    ::operator delete(static_cast<void*>(events));
}

VstEventsPtr NewVstEvents(int n)
{
    if (n < 0)
        return nullptr;
    const size_t pointers = n > 2 ? static_cast<size_t>(n) : 2;
    // With 8-byte pointers, n = 5 takes 16 + 5 * 8 = 56 bytes.
    const size_t bytes = offsetof(VstEvents, events) + pointers * sizeof(VstEvent*);
    void* block = ::operator new(bytes, std::nothrow);
    if (!block)
        return nullptr;
    auto* list = new (block) VstEvents{};
    list->numEvents = n;
    list->reserved = 0;
    VstEvent** slots = EventSlots(list);
    for (size_t i = 0; i < pointers; ++i)
        slots[i] = nullptr;
    return VstEventsPtr(list);
}
