// The audio-thread paths of the real-time containers and signal blocks, run in their steady state
// under a counting global operator new: none may allocate or free.
#include "AllocationCounter.h"

#include "source/Core/Math/ChaoticOscillator.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Math/FastExp.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Resampling/HalfbandUpsampler.h"
#include "source/DSP/Resampling/LatencyDelay.h"
#include "source/DSP/Realtime/PointerSwapArray.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

vst3::Event noteOff(int32_t noteId)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff.noteId = noteId;
    return e;
}

}  // namespace

// The allocation escapes through a volatile pointer, so an optimised build cannot drop the paired
// new and delete.
static int* volatile escapedAllocation = nullptr;

TEST(RealtimeAllocation, TheCounterSeesHeapCalls)
{
    const AllocationCount calls = heapCallsOf([] {
        auto value = std::make_unique<int>(3);
        escapedAllocation = value.get();
    });
    escapedAllocation = nullptr;
    EXPECT_EQ(calls.allocations, 1);
    EXPECT_EQ(calls.frees, 1);
}

TEST(RealtimeAllocation, EventPoolAcrossBlocksAndNoteIds)
{
    auto pool = std::make_unique<EventPool>();  // built, with its spare block, off the audio thread
    std::vector<PoolEventRef> live;
    live.reserve(70000);
    int made = 0;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int round = 0; round < 1000; ++round) {
            PoolEventRef ref = pool->allocate(noteOff(-1));
            EXPECT_TRUE(pool->pendingEvents.append(std::move(ref)));
            const int32_t id = pool->allocateNoteId();
            pool->pendingEvents.append(pool->allocate(noteOff(id)));
            pool->pendingEvents.clear();
        }
        // More live nodes than one block holds: the spare block takes over.
        for (int i = 0; i < 70000; ++i) {
            live.push_back(pool->allocate(makeControllerEvent(1, 0.5, i % 64, 0.0, 0)));
            made += live.back() ? 1 : 0;
        }
        for (auto& ref : live)
            ref.reset();
    });
    EXPECT_EQ(made, 70000);
    EXPECT_EQ(pool->blockCount(), 2);
    EXPECT_EQ(pool->noteIdsInUse(), 0);
}

TEST(RealtimeAllocation, RingsOnBothSides)
{
    // A ring the audio thread fills (display data) and one it drains (messages for the engine).
    NoteDisplayQueue display(128);
    SpinLockedQueue<NoteStateEntry> inbound(32);
    for (int i = 0; i < 40; ++i)
        inbound.push({i, 1});
    for (int i = 0; i < 100; ++i)
        display.tryPush({i, 1});
    display.prepareGrowth();  // the message thread's poll: spare storage for the next burst
    int64_t handled = 0;
    EXPECT_NO_HEAP_CALLS([&] {
        inbound.drain([&](NoteStateEntry& e) { handled += e.state; });
        for (int i = 0; i < 200; ++i)  // fills the ring, moves into the spare, then drops
            display.tryPush({i, 0});
        NoteStateEntry e;
        while (inbound.pop(e))
            ++handled;
    });
    EXPECT_EQ(handled, 40);
    EXPECT_EQ(display.capacity(), 256u);
    EXPECT_EQ(display.droppedCount(), 44u);
}

TEST(RealtimeAllocation, PointerSwapWriter)
{
    PointerSwapArray<bool, 128> learned;
    learned.beginWrite();
    learned.publish();
    learned.takeNewest();  // the reader side allocates its spare
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 100; ++i) {
            bool* notes = learned.beginWrite();
            notes[i] = true;
            learned.publish();
        }
    });
}

TEST(RealtimeAllocation, SignalBlocksAndNumerics)
{
    HalfbandUpsampler upsampler;
    LatencyDelay delay;
    delay.setDelay(100);
    std::vector<float> in(256, 0.5f), out(512), table(128);
    const double x[] = {0.0, 0.4, 1.0}, y[] = {1.0, 0.2, 0.6}, bends[] = {0.3, 0.8};
    ChaoticOscillator lorenz;
    lorenz.x = 1.0f;
    double sum = 0.0;
    EXPECT_NO_HEAP_CALLS([&] {
        upsampler.process(out.data(), in.data(), 256);
        for (float& s : in) {
            float r = s;
            delay.process(s, r);
        }
        renderCurveToTable(table.data(), 128, x, y, bends, 2);
        CurveSegment ramp;
        ramp.init(0.3, 64);
        while (!ramp.finished())
            ramp.advance();
        sum += fastExp(ramp.progress()) + fastExpf(0.5f) + advanceLorenz(lorenz, 64, 0.001);
    });
    EXPECT_GT(sum, 0.0);
}
