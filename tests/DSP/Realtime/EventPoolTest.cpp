/*
 * Checks the pool that stores events for the processor, the handles that own its nodes, and the
 * conversion of controller values into events. An event is copied into a node by allocate, and the
 * returned handle gives the node back when it is reset, overwritten or destroyed. Many checks
 * compare node addresses, so they depend on the exact order of earlier releases, including those
 * of temporary handles. Handles have to go before their pool, because releasing one writes to it.
 */
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Realtime/EventPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

vst3::Event noteOff(int32_t noteId)
{
    vst3::Event e;
    // Clears the whole event first, so fields not set here are zero and a bytewise comparison has
    // known contents.
    std::memset(&e, 0, sizeof(e));
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff.pitch = 60;
    e.noteOff.noteId = noteId;
    return e;
}

vst3::Event noteOn(int32_t noteId)
{
    // Note-on and note-off data share a union, where the note-off id lies over the note-on
    // velocity. Passing 0 leaves that velocity at zero.
    vst3::Event e = noteOff(0);
    e.type = vst3::Event::kNoteOnEvent;
    e.noteOn.pitch = 60;
    e.noteOn.noteId = noteId;
    return e;
}

}  // namespace

TEST(EventPool, NodeHoldsTheWholeEvent)
{
    EventPool pool;
    vst3::Event e = noteOn(-1);
    e.busIndex = 1;
    e.sampleOffset = 77;
    e.ppqPosition = 3.5;
    e.flags = 0x4000;
    e.noteOn.velocity = 0.5f;
    e.noteOn.length = 1234;
    PoolEventRef ref = pool.allocate(e);
    ASSERT_TRUE(ref);
    EXPECT_EQ(std::memcmp(&ref->event, &e, sizeof(e)), 0);
    EXPECT_EQ(ref->pool, &pool);
    EXPECT_EQ(ref.releaseFunction(), &EventPool::releaseEvent);
}

TEST(EventPool, SecondBlockAfter65536LiveNodesAndReuseFirst)
{
    auto pool = std::make_unique<EventPool>();
    EXPECT_EQ(pool->blockCount(), 1);
    EXPECT_EQ(EventPool::kNodesPerBlock, 65536u);
    std::vector<PoolEventRef> live;
    // Room for one full block plus the node that opens the second.
    live.reserve(65537);
    for (int i = 0; i < 65536; ++i)
        live.push_back(pool->allocate(noteOn(-1)));
    EXPECT_EQ(pool->blockCount(), 1);
    // Nodes of one block lie side by side.
    EXPECT_EQ(reinterpret_cast<char*>(live[65535].get()) - reinterpret_cast<char*>(live[0].get()),
              65535 * 56);

    // Node 65,537 no longer fits the first block, so the spare one is put to use and none is left
    // in reserve.
    live.push_back(pool->allocate(noteOn(-1)));
    ASSERT_TRUE(live.back());
    EXPECT_EQ(pool->blockCount(), 2);
    EXPECT_EQ(pool->spareBlockCount(), 0u);

    // Released nodes come back last-in first-out, before any new node.
    PoolEvent* first = live[10].get();
    // The addresses are taken before the resets, which empty the handles. Node 20 is released last
    // and so has to come back first.
    PoolEvent* second = live[20].get();
    live[10].reset();
    live[20].reset();
    PoolEventRef again = pool->allocate(noteOn(-1));
    EXPECT_EQ(again.get(), second);
    PoolEventRef again2 = pool->allocate(noteOn(-1));
    EXPECT_EQ(again2.get(), first);
    EXPECT_EQ(pool->blockCount(), 2);
    // Every handle must be gone before the pool is destroyed below.
    live.clear();
    again.reset();
    again2.reset();
    pool.reset();  // frees both blocks (the sanitizer build checks for leaks)
}

TEST(EventPool, ExhaustedPoolAnswersEmptyUntilASpareIsPrepared)
{
    EventPool pool;
    std::vector<PoolEventRef> live;
    live.reserve(2 * 65536 + 1);
    for (int i = 0; i < 2 * 65536; ++i)
        live.push_back(pool.allocate(noteOn(-1)));
    EXPECT_EQ(pool.blockCount(), 2);
    // A new pool serves two blocks, 131,072 nodes, without any upkeep; the next request gets an
    // empty handle instead of a new block.
    PoolEventRef none = pool.allocate(noteOn(-1));
    EXPECT_FALSE(none);

    live.pop_back();  // a released node is still available
    EXPECT_TRUE(pool.allocate(noteOn(-1)));

    // The temporary handle above gave its node back at the end of its statement, so this call
    // takes that last free node again and the pool is exhausted once more.
    live.push_back(pool.allocate(noteOn(-1)));
    EXPECT_FALSE(pool.allocate(noteOn(-1)));
    pool.prepareSpareBlock();  // the message thread's upkeep
    EXPECT_EQ(pool.spareBlockCount(), 1u);
    EXPECT_TRUE(pool.allocate(noteOn(-1)));
    EXPECT_EQ(pool.blockCount(), 3);
}

TEST(EventPool, HandlesPassOnOrReleaseTheirNode)
{
    EventPool pool;
    PoolEventRef a = pool.allocate(noteOn(-1));
    PoolEvent* node = a.get();
    PoolEventRef b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), node);

    // take empties the handle without releasing, so the next allocate must return some other node.
    PoolEvent* passed = b.take();  // the receiver owns it now: nothing goes back to the pool
    EXPECT_FALSE(b);
    EXPECT_NE(pool.allocate(noteOn(-1)).get(), passed);

    // Wrapping the raw pointer with its release function restores ownership; without this the node
    // would never return to the pool.
    PoolEventRef c(&EventPool::releaseEvent, passed);
    PoolEventRef d = pool.allocate(noteOn(-1));
    PoolEvent* dNode = d.get();
    d = std::move(c);  // the node d held goes back first
    EXPECT_EQ(d.get(), passed);
    // Gets the node d gave up, which shows that the assignment released it rather than dropping
    // it.
    EXPECT_EQ(pool.allocate(noteOn(-1)).get(), dNode);

    EventRefList list(2);
    EXPECT_TRUE(list.append(pool.allocate(noteOn(-1))));
    EXPECT_TRUE(list.append(pool.allocate(noteOn(-1))));
    PoolEventRef extra = pool.allocate(noteOn(-1));
    EXPECT_FALSE(list.append(std::move(extra)));
    EXPECT_TRUE(extra);  // a refused handle stays with its holder
    // clear releases from front to back, so the last entry ends up on top of the free nodes and is
    // handed out next.
    PoolEvent* lastInList = list[1].get();
    list.clear();
    EXPECT_EQ(pool.allocate(noteOn(-1)).get(), lastInList);
    EXPECT_EQ(pool.pendingEvents.capacity(), 131072u);  // a full block of new notes and their note-offs
}

TEST(EventPool, GeneratedNoteIdsAreFreedByTheirNoteOff)
{
    EventPool pool;
    // Ids run upward from -10000 to -1001, 9,000 in all; once they are used up the answer is -1.
    for (int32_t expected = -10000; expected <= -1001; ++expected)
        ASSERT_EQ(pool.allocateNoteId(), expected);
    EXPECT_EQ(pool.allocateNoteId(), -1);
    EXPECT_EQ(pool.noteIdsInUse(), 9000);

    struct Case
    {
        vst3::Event event;
        // The id this event should free, or 0 if the count must stay as it is.
        int32_t freedId;
    };
    const Case cases[] = {
        {noteOff(-1000), 0},                             // outside the generated range
        {noteOff(-10001), 0},      {noteOn(-10000), 0},  // a note-on never frees its id
        {noteOff(-10000), -10000},                       // table entry 0
        {noteOff(-1001), -1001},                         // table entry 8,999
        {noteOff(-10000), 0},                            // no longer marked
        {noteOff(-5000), -5000},
    };
    int32_t inUse = 9000;
    for (const Case& c : cases) {
        // Sends the event through the pool and straight back. An id maps to table entry id +
        // 10000, so -5000 clears entry 5,000.
        pool.allocate(c.event).reset();
        if (c.freedId != 0) {
            --inUse;
            EXPECT_FALSE(pool.isNoteIdInUse(c.freedId));
        }
        EXPECT_EQ(pool.noteIdsInUse(), inUse) << c.event.noteOff.noteId;
    }
    // The neighbour of a freed id must stay marked, which catches an index that is off by one.
    EXPECT_TRUE(pool.isNoteIdInUse(-1002));

    // The search starts at the cursor and wraps.
    EXPECT_EQ(pool.allocateNoteId(), -10000);
    // Ids come back in search order, not in the order they were freed: -1001 was released before
    // -5000 but is found after it.
    EXPECT_EQ(pool.allocateNoteId(), -5000);
    EXPECT_EQ(pool.allocateNoteId(), -1001);
    EXPECT_EQ(pool.allocateNoteId(), -1);
}

TEST(ControllerEvent, SevenBitScales)
{
    struct Case
    {
        double unit;
        uint8_t value;
    };
    // The scale is 127 with rounding: 0.75 gives 95.25 and so 95, where a scale of 128 would give
    // 96. Out-of-range input and NaN yield 0 and are not clamped to the nearest limit.
    for (const Case& c :
         {Case{0.5, 64}, Case{1.0, 127}, Case{0.25, 32}, Case{0.0, 0}, Case{0.75, 95}, Case{1.02, 0},
          Case{7.0, 0}, Case{-0.5, 0}, Case{-3.0, 0}, Case{std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_EQ(unitTo7Bit(c.unit), c.value) << c.unit;

    EXPECT_EQ(midi7BitToUnit(0), 0.0);
    // The middle value maps to exactly 0.5, although 64 / 127 is about 0.504. Going back, 0.5 *
    // 127 = 63.5 rounds up to 64, so the round trip below holds.
    EXPECT_EQ(midi7BitToUnit(64), 0.5);
    EXPECT_EQ(midi7BitToUnit(127), 1.0);
    EXPECT_EQ(midi7BitToUnit(255), 1.0);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(unitTo7Bit(midi7BitToUnit(uint8_t(v))), v);
}

TEST(ControllerEvent, EncodesAControllerChange)
{
    // The controller number 0x140 | 74 is 0x14A, and only its low byte, 0x4A or 74, reaches the
    // event data.
    const vst3::Event e = makeControllerEvent(0x140 | 74, 0.5, 12, 2.25, 1);
    EXPECT_EQ(e.busIndex, 0);
    EXPECT_EQ(e.sampleOffset, 12);
    EXPECT_EQ(e.ppqPosition, 2.25);
    EXPECT_EQ(e.flags, 0xC001);
    EXPECT_EQ(e.type, 0xFFFF);
    unsigned char data[24];
    // The header fields take 20 bytes and are padded to 24, where the event's union begins; its 24
    // bytes are checked one by one.
    std::memcpy(data, reinterpret_cast<const unsigned char*>(&e) + 24, sizeof(data));
    EXPECT_EQ(data[0], 74);  // low byte of the controller number
    EXPECT_EQ(data[1], 0);   // channel
    EXPECT_EQ(data[2], 64);
    // The rest of the union must be zero, so no stale bytes travel with the event.
    for (int i = 3; i < 24; ++i)
        EXPECT_EQ(data[i], 0) << i;
}
