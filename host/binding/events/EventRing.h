#pragma once

#include "host/binding/events/EventList.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CMidiMessage;

// A fixed pool of event slots through which events pass from one thread to another without
// allocating: producers copy events into free slots, a consumer collects the waiting slots into
// an event list ordered by sample offset and frees them after use. Every slot is on one of two
// circular lists linked by index, the free list and the used list; each list's head is its oldest
// slot, so freed slots are reused in the order they were freed.
class CVstEventRing
{
public:
    static constexpr int kSlotBytes = 48;

    explicit CVstEventRing(int n = 0);
    virtual ~CVstEventRing();
    CVstEventRing(const CVstEventRing&) = delete;
    CVstEventRing& operator=(const CVstEventRing&) = delete;

    // Drops any previous slots and makes n (0 to 32767); false leaves a ring without slots.
    bool Allocate(int n);

    virtual void FreeAll();
    // Copies the event into a free slot; the slot's event, or null when none is free.
    virtual VstEvent* Add(const VstEvent* event, int32_t value = 0, int32_t key = 0);
    // Returns one used slot; false for a pointer that is not a used slot. `lock` false is for
    // callers that hold the ring's lock already.
    virtual bool Free(const VstEvent* event, bool lock = true);
    // Empties the list, then CollectMore.
    virtual bool Collect(VstEvents* list, int maximum, int32_t key = 0);
    // Adds waiting events (oldest first, at most `maximum` in the list) so that delta frames never
    // decrease; equal offsets keep the order of addition. Key 0 takes every event.
    virtual bool CollectMore(VstEvents* list, int maximum, int32_t key = 0);
    // Free for every event of the list, stopping at the first refusal.
    virtual bool FreeListed(const VstEvents* list);

    // From now on the events that come in arrival order (the MIDI ring's messages without a sample
    // stamp, whose offsets were taken from a clock) take at least the offset of the latest such
    // event still waiting, so that those collected together keep the order in which they came: a
    // note's end never reaches the consumer before its start, however late its offset was taken.
    void KeepArrivalOrder() { keepArrivalOrder_ = true; }

    int Capacity() const { return capacity_; }
    int FreeCount() const { return freeCount_; }
    int UsedCount() const { return usedCount_; }

protected:
    struct Slot
    {
        alignas(8) unsigned char event[kSlotBytes];
        int32_t value;
        int32_t key;
        int16_t index;
        int16_t previous;
        int16_t next;
        bool used;
    };

    // Spins (yielding the processor) around list edits only.
    class Lock
    {
    public:
        explicit Lock(std::atomic_flag& flag);
        ~Lock() { flag_.clear(std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::atomic_flag& flag_;
    };

    // Circular lists linked by index through `previous` and `next`.
    template <class Node>
    static void Unlink(Node* nodes, int16_t& head, int slot);
    template <class Node>
    static void Append(Node* nodes, int16_t& head, int slot);

    // Add for an event that comes in arrival order (see KeepArrivalOrder).
    VstEvent* AddInArrivalOrder(const VstEvent* event, int32_t value, int32_t key);

    // The slot that holds the event, or -1.
    int SlotOf(const VstEvent* event) const;
    VstEvent* EventOf(int slot) { return reinterpret_cast<VstEvent*>(slots_[slot].event); }

    std::atomic_flag lock_ = ATOMIC_FLAG_INIT;

private:
    VstEvent* Insert(const VstEvent* event, int32_t value, int32_t key, bool afterLatest);

    int16_t capacity_ = 0;
    int16_t freeCount_ = 0;
    int16_t usedCount_ = 0;
    VstEventsPtr list_;
    std::unique_ptr<Slot[]> slots_;
    int16_t freeHead_ = -1;
    int16_t usedHead_ = -1;
    bool keepArrivalOrder_ = false;
    // The offset of the latest event added in arrival order since every waiting event was last
    // collected.
    int32_t latestOffset_ = 0;
};

// An event ring that carries system-exclusive data by copy: a pool of message slots, each with a
// block of kMessageBytes made up front, holds the bytes a system-exclusive event points at. Only
// MIDI and system-exclusive events enter it; a larger dump is refused.
class CVstMidiEventRing : public CVstEventRing
{
public:
    static constexpr int kMessageBytes = 4096;

    CVstMidiEventRing(int events = 0, int messages = 0);
    ~CVstMidiEventRing() override;

    // Drops any previous message slots and makes m, each with its block.
    bool AllocateMessages(int m);

    void FreeAll() override;
    VstEvent* Add(const VstEvent* event, int32_t value = 0, int32_t key = 0) override;
    bool Free(const VstEvent* event, bool lock = true) override;

    // The event of the slot, null outside the ring.
    VstEvent* GetSlot(int index);
    // Converts a message into a MIDI or system-exclusive event and adds it; a message without a
    // sample time stamp gets `defaultOffset`.
    VstEvent* AddMessage(const CMidiMessage& message, int32_t defaultOffset, int32_t value = 0,
                         int32_t key = 0);
    // Takes a message slot; null when none is free.
    CMidiMessage* AllocMessage();
    // Returns a message slot; false when it is not one in use.
    bool FreeMessage(CMidiMessage* message);

    int MessageCapacity() const { return messageCapacity_; }
    int FreeMessageCount() const { return messageFreeCount_; }

private:
    struct MessageSlot;

    VstEvent* AddDump(const VstMidiSysexEvent& event, const uint8_t* bytes, int length, int32_t value,
                      int32_t key, bool inArrivalOrder);
    int MessageSlotOf(const CMidiMessage* message) const;
    // Moves a used message slot to the free list; the caller holds the lock.
    void ReleaseMessageSlot(int slot);

    int16_t messageCapacity_ = 0;
    int16_t messageFreeCount_ = 0;
    int16_t messageUsedCount_ = 0;
    std::unique_ptr<MessageSlot[]> messages_;
    int16_t messageFreeHead_ = -1;
    int16_t messageUsedHead_ = -1;
};
