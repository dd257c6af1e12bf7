// The host's MIDI work per event and per millisecond tick: a mapping list of 64 rows decoding and
// offering each incoming event, the filter with its transformations, and the output port's tick
// over a full ring. Set each time against the millisecond of one tick: items_per_second / 1,000
// events fit in a tick.
#include "host/midi/devices/SpecMidiOutDevice.h"
#include "host/midi/filters/MidiFilter.h"
#include "host/midi/mapping/MidiParameterArray.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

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

// Notes, controllers on many numbers, an RPN's data entry, pitch bend and clock.
const uint32_t kMessages[] = {0x00403C90, 0x00003C80, 0x004001B0, 0x004007B0, 0x00400AB0, 0x004040B0,
                              0x000165B0, 0x000064B0, 0x000306B0, 0x000026B0, 0x00402090, 0x00402080,
                              0x000005C0, 0x004000E0, 0x000000F8, 0x00100BB0};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];

void BM_MappingProcessMessage(benchmark::State& state)
{
    Parameters list;
    const int rows = static_cast<int>(state.range(0));
    for (int row = 0; row < rows; ++row) {
        // Controllers on 32 numbers, every 8th row a chain condition on a key, modes 0 to 7.
        const bool condition = row % 8 == 7;
        const std::string text = std::to_string(condition ? 20 : 2) + "," +
                                 std::to_string(condition ? 36 : row % 32) + ",-1," +
                                 (condition ? "1" : "0") + ",127,0," + std::to_string(row) +
                                 ",0.000,1.000,1," + (condition ? "1" : "0") + "," + std::to_string(row % 8);
        list.Add(std::make_unique<CMidiParameter>(text.c_str()));
    }
    CMidiParmEvent event;
    int next = 0;
    for (auto _ : state) {
        CMidiMessage message(kMessages[next]);
        next = (next + 1) % kMessageCount;
        if (CMidiParameterArray::DecodeMessage(list, message, event))
            benchmark::DoNotOptimize(list.ProcessMessage(event));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MappingProcessMessage)->Arg(8)->Arg(64);

void BM_FilterAndTransform(benchmark::State& state)
{
    CSpecMidiFilter filter;
    filter.SetTranspose(5);
    filter.SetChannel(3);
    filter.SetVelocityCurve(CSplinePointArray{{0, 1, 1}, {63, 40, 1}, {126, 127, 1}});
    uint8_t notes[16] = {};
    notes[2] = 0x0F;
    filter.SetNoteFilter(notes);
    int next = 0;
    for (auto _ : state) {
        uint8_t bytes[4];
        const uint32_t packed = kMessages[next];
        next = (next + 1) % kMessageCount;
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(packed >> (8 * i));
        const int length = MidiStatusLength(bytes[0]);
        if (!filter.FilterBytes(bytes, length))
            benchmark::DoNotOptimize(filter.TransformBytes(bytes, length));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterAndTransform);

// One tick over a ring holding `range` events that are not yet due: the listing and the offsets'
// arithmetic every millisecond.
void BM_OutputTickOverHeldEvents(benchmark::State& state)
{
    CSpecMidiOutDevice output;
    output.OutputClock().Stop();
    const int held = static_cast<int>(state.range(0));
    for (int i = 0; i < held; ++i) {
        CMidiMessage message(0x00403C90);
        message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
        message.SetTimeStamp(1 << 30);
        output.SendFromEngine(message);
    }
    for (auto _ : state)
        output.OnClockTick(1);
    state.SetItemsProcessed(state.iterations() * held);
}
BENCHMARK(BM_OutputTickOverHeldEvents)->Arg(16)->Arg(400);

}  // namespace
