// One engine block of 256 frames at 48 kHz (5.3 ms of audio): with a plug-in that does nothing,
// so the figure is the engine's own share (events through the ring, the filter and the list,
// transport, the lock, zeroing, soft clip and meters), without and with 64 queued events.

#include "host/binding/PlugIn.h"
#include "host/binding/engine/SpecPlugIF.h"
#include "host/binding/engine/SpecPlugInHost.h"
#include "host/midi/messages/MidiMessage.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFrames = 256;

class NullPlugIn : public CPlugIn
{
public:
    using CPlugIn::CPlugIn;
    bool Load(const char*, const char*) override { return true; }
    int GetNumOutputs() override { return 2; }
    bool CanProcessFloat() override { return true; }
    bool HasMidiInput() override { return true; }
    int ProcessEvents(VstEvents* events) override { return events->numEvents >= 0; }
    int ProcessReplacing(float**, float**, int) override { return 1; }
};

class NullEngine : public CSpecPlugInHost
{
public:
    CPlugIn* NewPlugIn(const CCheckDll&, const char*) override { return new NullPlugIn(this); }
};

void BM_EngineBlock(benchmark::State& state)
{
    const int events = static_cast<int>(state.range(0));
    NullEngine engine;
    engine.SetSampleRate(48000);
    engine.SetBlockSize(kFrames);
    engine.SetSoftClip(true);
    CPlugIF* plugIF = engine.Load("/null", nullptr);
    if (!plugIF) {
        state.SkipWithError("no plug-in");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < events; ++i) {
            CMidiMessage message(static_cast<uint8_t>(i & 1 ? 0x80 : 0x90), static_cast<uint8_t>(36 + i / 2),
                                 100);
            message.SetTimeStamp(i * 4);
            message.SetFlag(CMidiMessage::kSampleTimeStamp, true);
            engine.QueueMidiMessage(message);
        }
        engine.Process(nullptr, kFrames, 0, 0);
    }
}
BENCHMARK(BM_EngineBlock)->Arg(0)->Arg(64);

}  // namespace
