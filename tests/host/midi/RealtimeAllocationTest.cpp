// The MIDI side's real-time paths in their steady state under a counting global operator new:
// short messages, the time base and clock ticks; per event of a block the mappings, the filter
// and its transformations, the engine's output through the port's ring and a list handed over.
#include "DSP/AllocationCounter.h"
#include "host/midi/TestMidiBackend.h"

#include "host/midi/clocks/HRClock.h"
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/mapping/MidiParameterArray.h"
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

// A list over parameters of its own, as the engine's would be.
class Parameters : public CMidiParameterArray
{
public:
    double GetParameterValue(const CMidiParameter&, int parameter) override { return values[parameter & 63]; }
    bool SetParameterValue(const CMidiParameter&, int parameter, double value) override
    {
        values[parameter & 63] = value;
        return true;
    }
    double values[64] = {};
};

TEST(HostMidiRealtimeAllocation, MappingsFiltersAndEngineOutputPerEvent)
{
    auto list = std::make_unique<Parameters>();
    for (int row = 0; row < 64; ++row) {
        const std::string text = std::to_string(row % 13 == 0 ? 20 : 2) + "," + std::to_string(row % 32) +
                                 ",-1,0,127,0," + std::to_string(row) + ",0.000,1.000,1," +
                                 (row % 13 == 0 ? "1" : "0") + "," + std::to_string(row % 8);
        list->Add(std::make_unique<CMidiParameter>(text.c_str()));
    }
    CMidiParameterArrayExchange exchange(std::move(list));
    exchange.Publish(std::make_unique<Parameters>());
    CSpecMidiFilter filter;
    filter.SetTranspose(3);
    filter.SetChannel(2);
    filter.SetVelocityCurve(CSplinePointArray{{0, 1, 1}, {63, 40, 1}, {126, 127, 1}});
    TestMidiBackend backend;
    CSpecMidiOutDevice output(backend);
    output.OutputClock().Stop();
    const uint32_t messages[] = {0x00403C90, 0x00003C80, 0x004001B0, 0x000165B0, 0x000064B0,   0x000306B0,
                                 0x000026B0, 0x00002090, 0x00402080, 0x000005C0, 0x00404000E0, 0x000000F8};
    auto block = [&] {
        CMidiParameterArray& mappings = exchange.Current();
        for (int round = 0; round < 20; ++round) {
            for (uint32_t packed : messages) {
                CMidiMessage message(packed);
                CMidiParmEvent event;
                if (CMidiParameterArray::DecodeMessage(mappings, message, event))
                    mappings.ProcessMessage(event);
                if (!filter.Filter(message))
                    filter.Transform(message);
                output.SendFromEngine(message);
            }
            output.OnClockTick(1);
        }
        mappings.OfferTimerTick(5);
    };
    block();  // the first block adopts the published list
    const AllocationCount calls = heapCallsOf(block);
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
}

}  // namespace
