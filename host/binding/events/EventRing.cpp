/*
 * Hands events between threads through slots made up front, without allocating per event. Insert
 * moves the oldest free slot to the used list and copies the event in; CollectMore lists pointers
 * to the waiting slots by offset, and the slots stay taken until Free or FreeListed returns them.
 * The MIDI ring adds a second pool for system-exclusive bytes: AddDump takes a message slot first
 * and an event slot second, and Free gives both back. One spin lock guards the edits of both
 * pools, while the two Allocate methods take no lock and must run before the ring is shared.
 */
#include "host/binding/events/EventRing.h"

#include "host/midi/messages/MidiMessage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

namespace {

// Flag 21 of a message: its event's flags carry 0x8000 besides the realtime bit.
constexpr uint32_t kMessageFlag21 = 1u << 21;

}  // namespace

// Acquire pairs with the release in the destructor, so the next holder sees finished list edits.
// The lock is not recursive: a thread that takes it twice spins forever.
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

// Replaces the slots, so event pointers given out before are invalid afterwards. A request for 0
// succeeds with an empty ring; a negative one fails with the same empty ring.
bool CVstEventRing::Allocate(int n)
{
    slots_.reset();
    list_.reset();
    capacity_ = freeCount_ = usedCount_ = 0;
    freeHead_ = usedHead_ = -1;
    if (n <= 0)
        return n == 0;
    // Slot indexes and counts are int16_t, whose largest value is 32767.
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
        // The slots start as one closed free list. With n = 4, slot 0 has previous 3 and next 1,
        // and slot 3 has next 0.
        slot.previous = static_cast<int16_t>(j == 0 ? n - 1 : j - 1);
        slot.next = static_cast<int16_t>((j + 1) % n);
        slot.used = false;
        entries[j] = EventOf(j);
    }
    capacity_ = freeCount_ = static_cast<int16_t>(n);
    freeHead_ = 0;
    return true;
}

// Takes a slot out of the list it is on; `head` must belong to that same list. A slot that is its
// own next is the last one, so the head becomes -1. The counts are left to the caller.
template <class Node>
void CVstEventRing::Unlink(Node* nodes, int16_t& head, int slot)
{
    Node& s = nodes[slot];
    if (s.next == slot) {
        head = -1;
    } else {
        nodes[s.previous].next = s.next;
        nodes[s.next].previous = s.previous;
        if (head == slot)
            head = s.next;
    }
    s.previous = s.next = static_cast<int16_t>(slot);
}

// Puts a slot just before the head, which in a circular list is the tail, so the head stays the
// oldest. With 2 and 5 listed and head 2, appending 7 gives 2, 5, 7 and back to 2. The slot must
// be off its former list, since both lists use the same link fields.
template <class Node>
void CVstEventRing::Append(Node* nodes, int16_t& head, int slot)
{
    Node& s = nodes[slot];
    if (head < 0) {
        head = static_cast<int16_t>(slot);
        s.previous = s.next = static_cast<int16_t>(slot);
        return;
    }
    const int16_t tail = nodes[head].previous;
    s.previous = tail;
    s.next = head;
    nodes[tail].next = static_cast<int16_t>(slot);
    nodes[head].previous = static_cast<int16_t>(slot);
}

// Empties the used list from its oldest slot on. Event pointers still held by a consumer then
// refer to free slots that the next Add may overwrite.
void CVstEventRing::FreeAll()
{
    Lock hold(lock_);
    while (usedHead_ >= 0) {
        const int slot = usedHead_;
        Unlink(slots_.get(), usedHead_, slot);
        slots_[slot].used = false;
        Append(slots_.get(), freeHead_, slot);
    }
    usedCount_ = 0;
    freeCount_ = capacity_;
    latestOffset_ = 0;
}

VstEvent* CVstEventRing::Add(const VstEvent* event, int32_t value, int32_t key)
{
    return Insert(event, value, key, false);
}

VstEvent* CVstEventRing::AddInArrivalOrder(const VstEvent* event, int32_t value, int32_t key)
{
    return Insert(event, value, key, keepArrivalOrder_);
}

// The common path of both kinds of Add. It returns the stored copy, which belongs to the ring;
// null means a null event or no free slot.
VstEvent* CVstEventRing::Insert(const VstEvent* event, int32_t value, int32_t key, bool afterLatest)
{
    if (!event)
        return nullptr;
    // The two known kinds are copied at their struct's size, whatever byteSize says. Other kinds
    // use byteSize + 8, held between 16 and 48: byteSize 24 copies 32 bytes and byteSize 100
    // copies 48. The 64-bit sum cannot overflow.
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
    Unlink(slots_.get(), freeHead_, slot);
    Append(slots_.get(), usedHead_, slot);
    --freeCount_;
    ++usedCount_;
    Slot& s = slots_[slot];
    s.used = true;
    std::memcpy(s.event, event, bytes);
    VstEvent* stored = EventOf(slot);
    // Rewritten to agree with what was copied: a 32-byte copy is stored with byteSize 24.
    stored->byteSize = static_cast<int32_t>(bytes) - 8;
    // Raises a late offset to the latest one still waiting. With latestOffset_ 100, an event at 60
    // is stored at 100, and one at 130 keeps 130 and becomes the new latest.
    if (afterLatest) {
        stored->deltaFrames = std::max(stored->deltaFrames, latestOffset_);
        latestOffset_ = stored->deltaFrames;
    }
    s.value = value;
    s.key = key;
    return stored;
}

// Works from addresses alone, without reading the event, so a foreign pointer can be tested. Only
// the exact start of a slot's event field is accepted; a pointer into the middle of a slot gives
// -1.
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

// The slot lookup may run before the lock because slots_ and capacity_ change only in Allocate.
// The used flag is tested under the lock, so a second Free of a slot not yet reused returns false.
bool CVstEventRing::Free(const VstEvent* event, bool lock)
{
    const int slot = SlotOf(event);
    if (slot < 0)
        return false;
    auto release = [&] {
        if (usedCount_ <= 0 || !slots_[slot].used)
            return false;
        Unlink(slots_.get(), usedHead_, slot);
        slots_[slot].used = false;
        Append(slots_.get(), freeHead_, slot);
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

// Lists pointers into the slots, not copies, and leaves the slots used. Collecting again before
// freeing lists the same events again. The list must have room for `maximum` pointers, and entries
// already in it must be in offset order.
bool CVstEventRing::CollectMore(VstEvents* list, int maximum, int32_t key)
{
    if (!list || !slots_)
        return false;
    Lock hold(lock_);
    if (usedCount_ <= 0 || usedHead_ < 0)
        return false;
    VstEvent** entries = EventSlots(list);
    int slot = usedHead_;
    int taken = 0;
    for (int walked = 0; walked < usedCount_ && list->numEvents < maximum;
         ++walked, slot = slots_[slot].next) {
        if (key != 0 && slots_[slot].key != key)
            continue;
        ++taken;
        VstEvent* event = EventOf(slot);
        int at = list->numEvents;
        // Insertion from the back: with offsets 10 and 30 listed, 20 moves 30 up and lands between
        // them. The strict comparison leaves equal offsets in order of addition.
        while (at > 0 && entries[at - 1]->deltaFrames > event->deltaFrames) {
            entries[at] = entries[at - 1];
            --at;
        }
        entries[at] = event;
        ++list->numEvents;
    }
    // Events added from now on go to the next list: their offsets start again from its start.
    if (taken == usedCount_)
        latestOffset_ = 0;
    // Also true when no waiting event had the key, so the caller must look at numEvents.
    return true;
}

// Free is virtual, so in the MIDI ring this returns the message slots too. Each call takes the
// lock for itself, so the caller must not hold it. The list keeps its count and its now stale
// pointers.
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

// The link fields have the same names as in Slot because Unlink and Append are templates that
// serve both pools.
struct CVstMidiEventRing::MessageSlot
{
    CMidiMessage message;
    int16_t index = 0;
    int16_t previous = 0;
    int16_t next = 0;
    bool used = false;
};

CVstMidiEventRing::CVstMidiEventRing(int events, int messages) : CVstEventRing(events)
{
    AllocateMessages(messages);
}

CVstMidiEventRing::~CVstMidiEventRing() = default;

// Like Allocate, this invalidates what was given out before: the dump pointers of waiting events
// refer to the old blocks.
bool CVstMidiEventRing::AllocateMessages(int m)
{
    messages_.reset();
    messageCapacity_ = messageFreeCount_ = messageUsedCount_ = 0;
    messageFreeHead_ = messageUsedHead_ = -1;
    if (m <= 0)
        return m == 0;
    if (m > 32767)
        return false;
    messages_.reset(new (std::nothrow) MessageSlot[static_cast<size_t>(m)]);
    if (!messages_)
        return false;
    // Every slot gets its block now, so that carrying a dump never allocates.
    std::unique_ptr<uint8_t[]> zeros(new uint8_t[kMessageBytes]());
    // 0xF0 is the status byte that starts a system-exclusive message.
    zeros[0] = 0xF0;
    for (int j = 0; j < m; ++j) {
        MessageSlot& slot = messages_[j];
        slot.message.SetData(zeros.get(), kMessageBytes, false);
        slot.index = static_cast<int16_t>(j);
        slot.previous = static_cast<int16_t>(j == 0 ? m - 1 : j - 1);
        slot.next = static_cast<int16_t>((j + 1) % m);
    }
    messageCapacity_ = messageFreeCount_ = static_cast<int16_t>(m);
    messageFreeHead_ = 0;
    return true;
}

VstEvent* CVstMidiEventRing::GetSlot(int index)
{
    return index >= 0 && index < Capacity() ? EventOf(index) : nullptr;
}

// The slot stays taken until FreeMessage gets it back or Free releases an event whose dump points
// at its bytes.
CMidiMessage* CVstMidiEventRing::AllocMessage()
{
    Lock hold(lock_);
    if (messageFreeCount_ <= 0 || messageFreeHead_ < 0)
        return nullptr;
    const int slot = messageFreeHead_;
    Unlink(messages_.get(), messageFreeHead_, slot);
    Append(messages_.get(), messageUsedHead_, slot);
    --messageFreeCount_;
    ++messageUsedCount_;
    messages_[slot].used = true;
    return &messages_[slot].message;
}

int CVstMidiEventRing::MessageSlotOf(const CMidiMessage* message) const
{
    for (int i = 0; i < messageCapacity_; ++i)
        if (&messages_[i].message == message)
            return i;
    return -1;
}

bool CVstMidiEventRing::FreeMessage(CMidiMessage* message)
{
    Lock hold(lock_);
    const int slot = MessageSlotOf(message);
    if (slot < 0 || messageUsedCount_ <= 0 || !messages_[slot].used)
        return false;
    ReleaseMessageSlot(slot);
    return true;
}

void CVstMidiEventRing::ReleaseMessageSlot(int slot)
{
    Unlink(messages_.get(), messageUsedHead_, slot);
    Append(messages_.get(), messageFreeHead_, slot);
    messages_[slot].used = false;
    --messageUsedCount_;
    ++messageFreeCount_;
}

// Takes the lock separately in each call it makes, so it must be entered without it. The FreeCount
// test is an early way out; another producer may still take the last event slot, and then the
// message slot is given back below.
VstEvent* CVstMidiEventRing::AddDump(const VstMidiSysexEvent& event, const uint8_t* bytes, int length,
                                     int32_t value, int32_t key, bool inArrivalOrder)
{
    if (length < 0 || length > kMessageBytes || (length > 0 && !bytes) || FreeCount() <= 0)
        return nullptr;
    CMidiMessage* message = AllocMessage();
    if (!message)
        return nullptr;
    // Copied outside the ring's lock: the slot is ours until the event is freed.
    message->SetData(bytes, length, false);
    VstMidiSysexEvent copy = event;
    copy.dumpBytes = length;
    // The stored event points at the ring's copy, so the caller's bytes may go away after the
    // call. Free later finds the message slot by this address.
    copy.dump = message->Bytes();
    const auto* listed = reinterpret_cast<const VstEvent*>(&copy);
    // The base Add is named explicitly because the virtual one would lead back into AddDump.
    VstEvent* added =
        inArrivalOrder ? AddInArrivalOrder(listed, value, key) : CVstEventRing::Add(listed, value, key);
    if (!added)
        FreeMessage(message);
    return added;
}

VstEvent* CVstMidiEventRing::Add(const VstEvent* event, int32_t value, int32_t key)
{
    if (!event || FreeCount() <= 0)
        return nullptr;
    if (event->type == kHostMidiEventKind)
        return CVstEventRing::Add(event, value, key);
    if (event->type != kHostSysexEventKind)
        return nullptr;
    const auto& sysex = *reinterpret_cast<const VstMidiSysexEvent*>(event);
    return AddDump(sysex, sysex.dump, sysex.dumpBytes, value, key, false);
}

// Releases the message slot before the event slot, because the dump pointer is read from the
// event, which a producer may overwrite once its slot is free.
bool CVstMidiEventRing::Free(const VstEvent* event, bool lock)
{
    if (SlotOf(event) < 0)
        return false;
    if (event->type == kHostSysexEventKind) {
        const uint8_t* dump = reinterpret_cast<const VstMidiSysexEvent*>(event)->dump;
        auto release = [&] {
            for (int slot = messageUsedHead_, walked = 0; slot >= 0 && walked < messageUsedCount_;
                 slot = messages_[slot].next, ++walked) {
                if (messages_[slot].message.Bytes() == dump) {
                    ReleaseMessageSlot(slot);
                    return;
                }
            }
        };
        // This lock ends with its block, before the base Free takes the same lock.
        if (lock) {
            Lock hold(lock_);
            release();
        } else {
            release();
        }
    }
    return CVstEventRing::Free(event, lock);
}

// The base call has dropped the lock by the time it is taken here.
void CVstMidiEventRing::FreeAll()
{
    CVstEventRing::FreeAll();
    Lock hold(lock_);
    while (messageUsedHead_ >= 0)
        ReleaseMessageSlot(messageUsedHead_);
}

// A first byte of 0x80 or above, except 0xF0, makes a MIDI event: 0x90 does, while 0xF0 or a data
// byte such as 0x12 goes to AddDump.
VstEvent* CVstMidiEventRing::AddMessage(const CMidiMessage& message, int32_t defaultOffset, int32_t value,
                                        int32_t key)
{
    if (FreeCount() <= 0)
        return nullptr;
    const int length = message.GetLength();
    const uint8_t* bytes = message.Bytes();
    // Empty long data counts as first byte 0, so its bytes are not read.
    const uint8_t first = length > 0 || !message.LongData() ? bytes[0] : uint8_t{0};
    const bool stamped = message.HasFlag(CMidiMessage::kSampleTimeStamp);
    const bool realtime = message.HasFlag(CMidiMessage::kRealtime);
    if (first != 0xF0 && (first & 0x80)) {
        VstMidiEvent event{};
        event.type = kHostMidiEventKind;
        event.byteSize = sizeof(VstMidiEvent) - 8;
        // A short message's bytes are its packed value (eight bytes); long data has `length`.
        const int available = message.LongData() ? std::min(length, 4) : 4;
        std::memcpy(event.midiData, bytes, static_cast<size_t>(available));
        if (stamped) {
            event.deltaFrames = message.TimeStamp();
            event.noteLength = message.NoteLength();
            event.noteOffset = message.NoteOffset();
            event.detune = message.Detune();
            event.noteOffVelocity = message.NoteOffVelocity();
            event.flags = realtime ? kHostEventRealtimeFlag : 0;
        } else {
            event.deltaFrames = defaultOffset;
            event.flags = kHostEventRealtimeFlag;
        }
        // Replaces the flags set above: an unstamped message without the realtime flag ends with
        // 0x8000 alone.
        if (message.HasFlag(kMessageFlag21))
            event.flags = (realtime ? kHostEventRealtimeFlag : 0) + 0x8000;
        const auto* listed = reinterpret_cast<const VstEvent*>(&event);
        // A stamped event keeps its own offset; an unstamped one may be raised to keep arrival
        // order.
        return stamped ? CVstEventRing::Add(listed, value, key) : AddInArrivalOrder(listed, value, key);
    }
    VstMidiSysexEvent event{};
    event.type = kHostSysexEventKind;
    event.byteSize = sizeof(VstMidiSysexEvent) - 8;
    event.deltaFrames = stamped ? message.TimeStamp() : defaultOffset;
    return AddDump(event, bytes, length, value, key, !stamped);
}
