/*
 * Drives one queue from both ends: push may grow the ring, while tryPush, meant for the audio
 * thread, uses only storage that prepareGrowth made ready and otherwise counts a drop. The
 * consumer takes elements with pop or with drain, which hands them to a callback. The first tests
 * check growth, order and the flag on one thread; the last two run a producer thread against a
 * draining consumer and check order and counts.
 */
#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Ends at the first failed pop, so the queue is empty afterwards.
std::vector<int> popAll(SpinLockedQueue<int>& queue)
{
    std::vector<int> out;
    int value = 0;
    while (queue.pop(value))
        out.push_back(value);
    return out;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

}  // namespace

TEST(SpinLockedQueue, GrowthSteps)
{
    struct Case
    {
        uint32_t from, to;
    };
    // Each result is the next multiple of 32 above the start, even from a multiple: 40 gives 64,
    // 64 gives 96.
    for (const Case& c : {Case{0, 32}, Case{32, 64}, Case{40, 64}, Case{64, 96}, Case{128, 160}})
        EXPECT_EQ(SpinLockedQueue<int>::growthCapacity(c.from), c.to) << c.from;
}

// A full ring whose read index sits inside it grows by one step and keeps the order across the wrap.
TEST(SpinLockedQueue, GrowingAFullRingKeepsTheOrder)
{
    struct Case
    {
        uint32_t capacity, readIndex, grownCapacity;
    };
    for (const Case& c : {Case{32, 10, 64}, Case{40, 30, 64}, Case{32, 0, 64}, Case{64, 63, 96}}) {
        SpinLockedQueue<int> queue(c.capacity);
        // Pushing and popping readIndex fillers moves the read index before the real data goes in.
        // With 32 and 10, values 0 to 21 take slots 10 to 31 and 22 to 31 take slots 0 to 9; the
        // push of 32 then has to grow a wrapped ring.
        for (uint32_t i = 0; i < c.readIndex; ++i)
            queue.push(-1);
        EXPECT_EQ(popAll(queue).size(), c.readIndex);
        const int total = int(c.capacity) + 5;
        for (int i = 0; i < total; ++i)
            queue.push(i);
        EXPECT_EQ(queue.capacity(), c.grownCapacity) << c.capacity << "/" << c.readIndex;
        EXPECT_EQ(popAll(queue), range(0, total)) << c.capacity << "/" << c.readIndex;
        // Still a working ring after the wrap.
        for (int i = 0; i < 50; ++i)
            queue.push(i);
        EXPECT_EQ(popAll(queue), range(0, 50));
    }
}

// The audio thread's push never allocates: a full ring without prepared storage drops the element;
// prepared storage takes the ring over in order.
TEST(SpinLockedQueue, RealtimePushUsesPreparedStorageOrDrops)
{
    SpinLockedQueue<int> queue(32);
    for (int i = 0; i < 20; ++i)
        queue.push(-1);
    popAll(queue);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(queue.tryPush(i));
    EXPECT_FALSE(queue.tryPush(32));
    EXPECT_EQ(queue.droppedCount(), 1u);
    EXPECT_EQ(queue.capacity(), 32u);

    queue.prepareGrowth();  // on the consumer's thread
    EXPECT_TRUE(queue.tryPush(33));
    EXPECT_EQ(queue.capacity(), 64u);
    std::vector<int> expected = range(0, 32);
    // 32 was dropped for good, so 33 follows 31.
    expected.push_back(33);
    EXPECT_EQ(popAll(queue), expected);

    // Below half full nothing is prepared: a quiet ring does not grow.
    queue.prepareGrowth();
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(queue.tryPush(i));
    EXPECT_FALSE(queue.tryPush(64));
    EXPECT_EQ(queue.capacity(), 64u);
}

TEST(SpinLockedQueue, RealtimePushDropsWhileTheConsumerHoldsTheFlag)
{
    SpinLockedQueue<int> queue(32);
    for (int i = 0; i < 32; ++i)
        queue.tryPush(i);
    queue.prepareGrowth();
    queue.flag().take();
    // The ring is full and the spare is ready, so the held flag is the one reason left to refuse.
    EXPECT_FALSE(queue.tryPush(99));
    queue.flag().release();
    EXPECT_TRUE(queue.tryPush(99));
}

TEST(SpinLockedQueue, DrainHandlesBatchesWithTheFlagReleased)
{
    SpinLockedQueue<int> queue(32);
    for (int i = 0; i < 10; ++i)
        queue.push(i);
    std::vector<int> seen;
    bool flagHeldWhileHandling = false;
    EXPECT_TRUE(queue.drain<4>([&](int& v) {
        flagHeldWhileHandling = flagHeldWhileHandling || queue.flag().isTaken();
        seen.push_back(v);
    }));
    EXPECT_EQ(seen, range(0, 10));
    EXPECT_FALSE(flagHeldWhileHandling);
    EXPECT_TRUE(queue.empty());

    // A busy flag leaves the elements for the next turn.
    queue.push(7);
    queue.flag().take();
    // The flag is held by this same thread, so a drain that waited for it would never return.
    EXPECT_FALSE(queue.drain([&](int&) { FAIL(); }));
    queue.flag().release();
    EXPECT_EQ(queue.size(), 1u);
}

TEST(SpinLockedQueue, ConcurrentGrowingProducerKeepsOrder)
{
    SpinLockedQueue<int> queue(32);
    constexpr int kCount = 200000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            queue.push(i);
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kCount) {
        queue.drain<8>([&](int& v) { inOrder = inOrder && v == expected++; });
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_GT(queue.capacity(), 32u);
}

TEST(SpinLockedQueue, ConcurrentRealtimeProducerLosesNothingSilently)
{
    SpinLockedQueue<int> queue(32);
    constexpr int kCount = 200000;
    std::atomic<bool> done{false};
    int accepted = 0;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i)
            accepted += queue.tryPush(i) ? 1 : 0;
        done = true;
    });
    int received = 0, last = -1;
    bool increasing = true;
    auto handle = [&](int& v) {
        // Drops leave gaps, so the values must rise but need not be consecutive.
        increasing = increasing && v > last;
        last = v;
        ++received;
    };
    while (!done) {
        queue.prepareGrowth();
        queue.drain(handle);
    }
    // accepted is a plain int that the producer writes, so it may be read only after the join.
    producer.join();
    // Elements pushed after the loop's last drain are still in the ring once done is set.
    while (!queue.empty())
        queue.drain(handle);
    EXPECT_TRUE(increasing);
    EXPECT_EQ(received, accepted);
    EXPECT_EQ(uint64_t(accepted) + queue.droppedCount(), uint64_t(kCount));
}
