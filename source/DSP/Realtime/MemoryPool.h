#pragma once

#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// Block allocator of fixed-size nodes for the audio thread. Nodes are taken from the free list
// first (last released, first reused), then from the current block; a used-up block is followed by
// a spare block that a non-real-time thread prepared (prepareSpareBlock()), so that taking and
// returning nodes never touches the system allocator. Blocks are only given back when the pool is
// destroyed. Each block starts with a link to the block before it; nodes follow from the first
// suitably aligned address, as many as fit whole.
template <class Node, size_t BlockBytes>
class MemoryPool
{
    static_assert(sizeof(Node) >= sizeof(void*), "a free node holds the link to the next free node");

public:
    static constexpr size_t kNodeOffset = (sizeof(void*) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    static constexpr size_t kNodesPerBlock = (BlockBytes - kNodeOffset) / sizeof(Node);

    MemoryPool()
    {
        startBlock(allocateBlock());
        prepareSpareBlock();
    }

    virtual ~MemoryPool()
    {
        while (blocks_ != nullptr) {
            std::byte* previous = linkOf(blocks_);
            ::operator delete(blocks_);
            blocks_ = previous;
        }
        if (spareBlocks_.flag().tryTakeTwice()) {
            std::byte* spare = nullptr;
            while (spareBlocks_.pop(spare))
                ::operator delete(spare);
            spareBlocks_.flag().release();
        }
    }

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Continues in a spare block. Real-time safe: false when no spare is ready (or its queue is
    // busy), and the pool then has no node to give until nodes are released.
    bool refill()
    {
        if (!spareBlocks_.flag().tryTakeTwice())
            return false;
        std::byte* block = nullptr;
        const bool found = spareBlocks_.pop(block);
        spareBlocks_.flag().release();
        if (found)
            startBlock(block);
        return found;
    }

    // Off the audio thread (construction, the message thread's regular upkeep): keeps one spare
    // block ready for the next refill.
    void prepareSpareBlock()
    {
        if (spareBlocks_.empty())
            spareBlocks_.push(allocateBlock());
    }

    int64_t blockCount() const { return blockCount_; }
    size_t spareBlockCount() const { return spareBlocks_.size(); }

protected:
    // A node's storage, or null when the pool is exhausted.
    Node* takeNode()
    {
        if (Node* node = freeList_) {
            freeList_ = nextFree(node);
            return node;
        }
        if (bump_ >= bumpLimit_ && !refill())
            return nullptr;
        Node* node = reinterpret_cast<Node*>(bump_);
        bump_ += sizeof(Node);
        return node;
    }

    void giveBack(Node* node)
    {
        std::memcpy(static_cast<void*>(node), &freeList_, sizeof(freeList_));
        freeList_ = node;
    }

private:
    static std::byte* allocateBlock() { return static_cast<std::byte*>(::operator new(BlockBytes)); }

    static std::byte* linkOf(std::byte* block)
    {
        std::byte* link;
        std::memcpy(&link, block, sizeof(link));
        return link;
    }

    static Node* nextFree(Node* node)
    {
        Node* next;
        std::memcpy(&next, static_cast<const void*>(node), sizeof(next));
        return next;
    }

    void startBlock(std::byte* block)
    {
        std::memcpy(block, &blocks_, sizeof(blocks_));
        blocks_ = block;
        bump_ = block + kNodeOffset;
        bumpLimit_ = block + (BlockBytes - sizeof(Node) + 1);  // the last place a whole node fits, plus one
        ++blockCount_;
    }

    int64_t blockCount_ = 0;
    std::byte* blocks_ = nullptr;
    std::byte* bump_ = nullptr;
    std::byte* bumpLimit_ = nullptr;
    Node* freeList_ = nullptr;
    SpinLockedQueue<std::byte*> spareBlocks_{32};
};
