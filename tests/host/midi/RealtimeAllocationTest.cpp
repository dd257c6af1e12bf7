// The MIDI side's real-time paths in their steady state under a counting global operator new:
// short messages, the time base and clock ticks.
#include "DSP/AllocationCounter.h"

#include "host/midi/clocks/HRClock.h"
#include "host/midi/messages/MidiMessage.h"

#include <gtest/gtest.h>

namespace {

class Clock : public CHRClock
{
public:
    void OnTick(int intervals) override { ticks += intervals; }
    int ticks = 0;
};

TEST(HostMidiRealtimeAllocation, ShortMessagesTimeAndTicks)
{
    CMidiMessage message;
    CMidiMessage other(0x00403C90u);
    Clock clock;
    clock.SetInterval(1000);
    (void)CHRClock::GetTime();
    const AllocationCount before = currentThreadAllocations();
    double time = 1000;
    for (int i = 0; i < 100; ++i) {
        message.SetShort(0x00003C90u + static_cast<uint32_t>(i));
        message = other;
        message.Clear();
        (void)CHRClock::GetTime();
        clock.Tick(time += 1500);
    }
    const AllocationCount after = currentThreadAllocations();
    EXPECT_EQ(after.allocations - before.allocations, 0);
    EXPECT_EQ(after.frees - before.frees, 0);
    EXPECT_GT(clock.ticks, 0);
}

}  // namespace
