#pragma once

#include "sdk/vst3/ivstevents.h"
#include "source/DSP/Realtime/MemoryPool.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class EventPool;

// One event travelling through the processor, in a node of its pool.
struct PoolEvent
{
    vst3::Event event;
    EventPool* pool;
};
static_assert(sizeof(PoolEvent) == 56);

using PoolEventRelease = void (*)(PoolEvent*);

// Owning handle of a pool node: whoever holds it either passes the node on or lets the handle
// return it to its pool.
class PoolEventRef
{
public:
    PoolEventRef() = default;
    PoolEventRef(PoolEventRelease release, PoolEvent* node) : release_(release), node_(node) {}
    PoolEventRef(PoolEventRef&& other) noexcept
        : release_(other.release_), node_(std::exchange(other.node_, nullptr))
    {}
    PoolEventRef& operator=(PoolEventRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            release_ = other.release_;
            node_ = std::exchange(other.node_, nullptr);
        }
        return *this;
    }
    ~PoolEventRef() { reset(); }

    PoolEvent* get() const { return node_; }
    PoolEvent* operator->() const { return node_; }
    explicit operator bool() const { return node_ != nullptr; }
    PoolEventRelease releaseFunction() const { return release_; }

    // Passes the node on: the caller now owns it.
    PoolEvent* take() { return std::exchange(node_, nullptr); }

    void reset()
    {
        if (node_ != nullptr)
            release_(std::exchange(node_, nullptr));
    }

private:
    PoolEventRelease release_ = nullptr;
    PoolEvent* node_ = nullptr;
};

// A list of handles reserved once: appending never allocates and refuses when the list is full
// (the refused handle stays with the caller).
class EventRefList
{
public:
    explicit EventRefList(size_t capacity) { refs_.reserve(capacity); }

    bool append(PoolEventRef&& ref)
    {
        if (refs_.size() == refs_.capacity())
            return false;
        refs_.push_back(std::move(ref));
        return true;
    }

    // Releases every node still held.
    void clear() { refs_.clear(); }
    // Keeps the first `count` handles and releases the rest; never allocates.
    void truncate(size_t count)
    {
        while (refs_.size() > count)
            refs_.pop_back();
    }

    size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    size_t capacity() const { return refs_.capacity(); }
    PoolEventRef& operator[](size_t index) { return refs_[index]; }
    const PoolEventRef& operator[](size_t index) const { return refs_[index]; }
    auto begin() { return refs_.begin(); }
    auto end() { return refs_.end(); }

private:
    std::vector<PoolEventRef> refs_;
};

inline constexpr size_t kEventPoolBlockBytes = 3670072;  // 65,536 nodes after the block link

// The processor's pool of event nodes and its table of the note ids that the MIDI processors
// generate (-10000 to -1001). Audio thread only, except prepareSpareBlock().
class EventPool : public MemoryPool<PoolEvent, kEventPoolBlockBytes>
{
public:
    static constexpr int32_t kFirstGeneratedNoteId = -10000;
    static constexpr int32_t kGeneratedNoteIdCount = 9000;
    static constexpr size_t kPendingEventCapacity = 131072;

    EventPool() = default;

    // Copies the event into a node. The handle is empty when the pool is exhausted (no free node
    // and no spare block ready): the caller drops the event.
    PoolEventRef allocate(const vst3::Event& event);

    // The release function of every handle made here: frees a generated note id carried by a
    // note-off, then puts the node on the free list.
    static void releaseEvent(PoolEvent* node);

    // A free generated note id, marked in use; -1 when all are in use.
    int32_t allocateNoteId();

    bool isNoteIdInUse(int32_t noteId) const;
    int32_t noteIdsInUse() const { return noteIdsInUse_; }

    // The events of the current block, filled by the processor.
    EventRefList pendingEvents{kPendingEventCapacity};

private:
    int32_t noteIdsInUse_ = 0;
    std::array<uint8_t, kGeneratedNoteIdCount> noteIdTable_{};
    int32_t noteIdCursor_ = 0;
};
