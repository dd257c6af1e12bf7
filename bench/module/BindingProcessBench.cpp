// One 256-frame block of the built instrument through the host binding's process call (queued
// parameter changes, the block's events, the process context, the output passing, the fault guard)
// against the same processor's own process call with the same held note.
#include "host/binding/PlugIF.h"
#include "host/binding/PlugInHost.h"
#include "host/binding/vst3/SpecVst3PlugIn.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

const testsupport::TempHome home;

constexpr char kInstrumentClass[] = "KTRWjghAlosk 7\0\0";
constexpr int kFrames = 256;

class Engine : public CPlugInHost
{
public:
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new CSpecVst3PlugIn(this); }
};

// The instrument, resumed, with A4 held.
struct Instrument
{
    Instrument()
    {
        plugIn =
            static_cast<CSpecVst3PlugIn*>(engine.Load(NORVA_BUILT_BUNDLE, kInstrumentClass)->GetPlugIn());
        plugIn->SetSampleRate(48000);
        plugIn->SetBlockSize(kFrames);
        plugIn->Resume();
        plugIn->StartProcess();
        for (auto& channel : channels)
            channel.resize(kFrames);
        for (auto& channel : channels)
            pointers.push_back(channel.data());
        events = NewVstEvents(1);
        note.type = kHostMidiEventKind;
        note.byteSize = sizeof(VstMidiEvent) - 8;
        note.midiData[0] = 0x90;
        note.midiData[1] = 69;
        note.midiData[2] = 100;
        EventSlots(events.get())[0] = reinterpret_cast<VstEvent*>(&note);
        plugIn->BeginBlock();
        plugIn->ProcessEvents(events.get());
        plugIn->ProcessReplacing(nullptr, pointers.data(), kFrames);
        events->numEvents = 0;
    }

    Engine engine;
    CSpecVst3PlugIn* plugIn = nullptr;
    std::vector<float> channels[4];
    std::vector<float*> pointers;
    VstEventsPtr events;
    VstMidiEvent note{};
};

// Argument 0: the guarded call with three queued changes a block; 1: the same without changes;
// 2: the unguarded call without changes.
void BM_BindingBlock(benchmark::State& state)
{
    Instrument instrument;
    CSpecVst3PlugIn* synth = instrument.plugIn;
    const auto mainVol = static_cast<vst3::ParamID>(synth->ParamIndexToId(0));
    const double value = synth->GetParameter(0);
    const int64_t variant = state.range(0);
    for (auto _ : state) {
        for (int k = 0; variant == 0 && k < 3; ++k)
            synth->QueueProcessorChange(mainVol, value);
        synth->BeginBlock();
        synth->ProcessEvents(instrument.events.get());
        if (variant == 2)
            benchmark::DoNotOptimize(
                synth->CVST3PlugIn::ProcessReplacing(nullptr, instrument.pointers.data(), kFrames));
        else
            benchmark::DoNotOptimize(synth->ProcessReplacing(nullptr, instrument.pointers.data(), kFrames));
    }
}
BENCHMARK(BM_BindingBlock)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_ProcessorBlock(benchmark::State& state)
{
    Instrument instrument;
    vst3::IAudioProcessor* processor = instrument.plugIn->GetAudioProcessor();
    vst3::HostProcessData block({}, {2, 2}, kFrames);
    for (auto _ : state) {
        block.beginBlock(kFrames);
        benchmark::DoNotOptimize(processor->process(block.data()));
    }
}
BENCHMARK(BM_ProcessorBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
