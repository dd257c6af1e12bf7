#include "host/binding/events/EventRing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

CVstEventRing::Lock::Lock(std::atomic_flag& flag) : flag_(flag)
{
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins)
        if (spins >= 1000)
            std::this_thread::yield();
}

CVstEventRing::CVstEventRing(int n)
{
    Allocate(n);
}

CVstEventRing::~CVstEventRing() = default;

bool CVstEventRing::Allocate(int n)
{
    slots_.reset();
    list_.reset();
    capacity_ = freeCount_ = usedCount_ = 0;
    freeHead_ = usedHead_ = -1;
    if (n <= 0)
        return n == 0;
    if (n > 32767)
        return false;
    slots_.reset(new (std::nothrow) Slot[static_cast<size_t>(n)]);
    list_ = NewVstEvents(n);
    if (!slots_ || !list_) {
        slots_.reset();
        list_.reset();
        return false;
    }
    VstEvent** entries = EventSlots(list_.get());
    for (int j = 0; j < n; ++j) {
        Slot& slot = slots_[j];
        std::memset(slot.event, 0, sizeof(slot.event));
        slot.value = slot.key = 0;
        slot.index = static_cast<int16_t>(j);
        slot.previous = static_cast<int16_t>(j == 0 ? n - 1 : j - 1);
        slot.next = static_cast<int16_t>((j + 1) % n);
        slot.used = false;
        entries[j] = EventOf(j);
    }
    capacity_ = freeCount_ = static_cast<int16_t>(n);
    freeHead_ = 0;
    return true;
}

void CVstEventRing::Unlink(int16_t& head, int slot)
{
    Slot& s = slots_[slot];
    if (s.next == slot) {
        head = -1;
    } else {
        slots_[s.previous].next = s.next;
        slots_[s.next].previous = s.previous;
        if (head == slot)
            head = s.next;
    }
    s.previous = s.next = static_cast<int16_t>(slot);
}

void CVstEventRing::Append(int16_t& head, int slot)
{
    Slot& s = slots_[slot];
    if (head < 0) {
        head = static_cast<int16_t>(slot);
        s.previous = s.next = static_cast<int16_t>(slot);
        return;
    }
    const int16_t tail = slots_[head].previous;
    s.previous = tail;
    s.next = head;
    slots_[tail].next = static_cast<int16_t>(slot);
    slots_[head].previous = static_cast<int16_t>(slot);
}

void CVstEventRing::FreeAll()
{
    Lock hold(lock_);
    while (usedHead_ >= 0) {
        const int slot = usedHead_;
        Unlink(usedHead_, slot);
        slots_[slot].used = false;
        Append(freeHead_, slot);
    }
    usedCount_ = 0;
    freeCount_ = capacity_;
}

VstEvent* CVstEventRing::Add(const VstEvent* event, int32_t value, int32_t key)
{
    if (!event)
        return nullptr;
    size_t bytes = 0;
    if (event->type == kHostMidiEventKind)
        bytes = sizeof(VstMidiEvent);
    else if (event->type == kHostSysexEventKind)
        bytes = sizeof(VstMidiSysexEvent);
    else
        bytes = static_cast<size_t>(std::clamp<int64_t>(int64_t{event->byteSize} + 8, 16, kSlotBytes));
    Lock hold(lock_);
    if (freeCount_ <= 0 || freeHead_ < 0 || freeHead_ >= capacity_)
        return nullptr;
    const int slot = freeHead_;
    Unlink(freeHead_, slot);
    Append(usedHead_, slot);
    --freeCount_;
    ++usedCount_;
    Slot& s = slots_[slot];
    s.used = true;
    std::memcpy(s.event, event, bytes);
    VstEvent* stored = EventOf(slot);
    stored->byteSize = static_cast<int32_t>(bytes) - 8;
    s.value = value;
    s.key = key;
    return stored;
}

int CVstEventRing::SlotOf(const VstEvent* event) const
{
    if (!slots_ || !event)
        return -1;
    const auto* first = reinterpret_cast<const unsigned char*>(slots_.get());
    const auto* at = reinterpret_cast<const unsigned char*>(event);
    if (at < first || at >= first + sizeof(Slot) * static_cast<size_t>(capacity_))
        return -1;
    const size_t offset = static_cast<size_t>(at - first);
    if (offset % sizeof(Slot) != offsetof(Slot, event))
        return -1;
    return static_cast<int>(offset / sizeof(Slot));
}

bool CVstEventRing::Free(const VstEvent* event, bool lock)
{
    const int slot = SlotOf(event);
    if (slot < 0)
        return false;
    auto release = [&] {
        if (usedCount_ <= 0 || !slots_[slot].used)
            return false;
        Unlink(usedHead_, slot);
        slots_[slot].used = false;
        Append(freeHead_, slot);
        --usedCount_;
        ++freeCount_;
        return true;
    };
    if (!lock)
        return release();
    Lock hold(lock_);
    return release();
}

bool CVstEventRing::Collect(VstEvents* list, int maximum, int32_t key)
{
    if (list)
        list->numEvents = 0;
    return CollectMore(list, maximum, key);
}

bool CVstEventRing::CollectMore(VstEvents* list, int maximum, int32_t key)
{
    if (!list || !slots_)
        return false;
    Lock hold(lock_);
    if (usedCount_ <= 0 || usedHead_ < 0)
        return false;
    VstEvent** entries = EventSlots(list);
    int slot = usedHead_;
    for (int walked = 0; walked < usedCount_ && list->numEvents < maximum;
         ++walked, slot = slots_[slot].next) {
        if (key != 0 && slots_[slot].key != key)
            continue;
        VstEvent* event = EventOf(slot);
        int at = list->numEvents;
        while (at > 0 && entries[at - 1]->deltaFrames > event->deltaFrames) {
            entries[at] = entries[at - 1];
            --at;
        }
        entries[at] = event;
        ++list->numEvents;
    }
    return true;
}

bool CVstEventRing::FreeListed(const VstEvents* list)
{
    if (!list || !slots_)
        return false;
    if (usedCount_ <= 0)
        return true;
    VstEvent* const* entries = EventSlots(const_cast<VstEvents*>(list));
    for (int i = 0; i < list->numEvents; ++i)
        if (!Free(entries[i], true))
            return false;
    return true;
}
