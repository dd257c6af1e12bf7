// The steps of building one processor and its controller, each timed by itself, with the resident
// memory one more object of the kind adds (MB_each: the growth while four of them are kept, in a
// forked child so that memory the bench already holds does not hide it) and the page faults its
// making takes (faults_each, in the same child).
#include "bench/ResidentMemory.h"
#include "tests/support/TempHome.h"

#include "source/Controller/NorvaController.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/GranularOsc.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SampleOsc.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const testsupport::TempHome home;

using benchsupport::minorFaults;
using benchsupport::residentBytes;

// The resident growth and the minor page faults per object while four made by `make` are kept,
// measured in a forked child after one object was made and dropped (the process-wide tables it
// builds are not counted). Both -1 when the child failed.
struct GrowthEach
{
    double bytes = -1.0;
    double faults = -1.0;
};

GrowthEach growthEach(const std::function<std::shared_ptr<void>()>& make)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        make().reset();
        benchsupport::releaseFreeHeap();
        const double before = residentBytes();
        const double faultsBefore = minorFaults();
        std::vector<std::shared_ptr<void>> kept;
        for (int i = 0; i < 4; ++i)
            kept.push_back(make());
        const GrowthEach each{(residentBytes() - before) / 4.0, (minorFaults() - faultsBefore) / 4.0};
        const bool sent = write(channel[1], &each, sizeof each) == ssize_t(sizeof each);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    GrowthEach each;
    if (child < 0 || read(channel[0], &each, sizeof each) != ssize_t(sizeof each))
        each = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return each;
}

void runStep(benchmark::State& state, const std::function<std::shared_ptr<void>()>& make)
{
    make().reset();
    for (auto _ : state) {
        auto made = make();
        benchmark::DoNotOptimize(made.get());
    }
    const GrowthEach each = growthEach(make);
    state.counters["MB_each"] = each.bytes / 1048576.0;
    state.counters["faults_each"] = each.faults;
}

struct MidiSide
{
    TransportState transport;
    EventPool pool;
};

void BM_BuildProcessor(benchmark::State& state)
{
    runStep(state, [] {
        return std::shared_ptr<void>(new NorvaDSP(false),
                                     [](void* p) { static_cast<NorvaDSP*>(p)->release(); });
    });
}
BENCHMARK(BM_BuildProcessor)->Unit(benchmark::kMillisecond);

void BM_BuildController(benchmark::State& state)
{
    runStep(state, [] {
        return std::shared_ptr<void>(new NorvaController(false),
                                     [](void* p) { static_cast<NorvaController*>(p)->release(); });
    });
}
BENCHMARK(BM_BuildController)->Unit(benchmark::kMillisecond);

void BM_BuildOscillatorSlot(benchmark::State& state)
{
    static OscSharedState shared;
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<OscState>(0, &shared)); });
}
BENCHMARK(BM_BuildOscillatorSlot)->Unit(benchmark::kMillisecond);

void BM_BuildWavetableState(benchmark::State& state)
{
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<WTOscState>(0)); });
}
BENCHMARK(BM_BuildWavetableState)->Unit(benchmark::kMillisecond);

void BM_BuildWavetableFrames(benchmark::State& state)
{
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<WavetableFrames>()); });
}
BENCHMARK(BM_BuildWavetableFrames)->Unit(benchmark::kMillisecond);

void BM_BuildVoices(benchmark::State& state)
{
    runStep(state,
            [] { return std::shared_ptr<void>(std::shared_ptr<Voice[]>(new Voice[NorvaDSP::kNumVoices])); });
}
BENCHMARK(BM_BuildVoices)->Unit(benchmark::kMillisecond);

// The parts of one voice: its modulation sources and each kind of oscillator object a main slot
// keeps (wavetable, multisample, sample, granular, spectral), before any note.
void BM_BuildVoiceModSources(benchmark::State& state)
{
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<VoiceModSources>()); });
}
BENCHMARK(BM_BuildVoiceModSources)->Unit(benchmark::kMicrosecond);

struct SlotObjectSide
{
    OscSharedState shared;
    OscState module{0, &shared};
    OscVoiceParams params;
    TransportState transport;
};

template <typename Object>
void BM_BuildSlotObject(benchmark::State& state)
{
    static SlotObjectSide side;
    runStep(state, [] {
        return std::shared_ptr<void>(std::make_shared<Object>(&side.module, &side.params, &side.transport));
    });
}
BENCHMARK(BM_BuildSlotObject<WTOsc>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSlotObject<MultiSampleOsc>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSlotObject<SampleOsc>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSlotObject<GranularOsc>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildSlotObject<SpectralOsc>)->Unit(benchmark::kMicrosecond);

void BM_BuildClipPlayer(benchmark::State& state)
{
    static MidiSide side;
    runStep(state,
            [] { return std::shared_ptr<void>(std::make_shared<ClipPlayer>(&side.transport, &side.pool)); });
}
BENCHMARK(BM_BuildClipPlayer)->Unit(benchmark::kMillisecond);

void BM_BuildFilter(benchmark::State& state)
{
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<VellFilter>(0, "VoiceFilter")); });
}
BENCHMARK(BM_BuildFilter)->Unit(benchmark::kMillisecond);

void BM_BuildEffectRack(benchmark::State& state)
{
    runStep(state, [] { return std::shared_ptr<void>(std::make_shared<FXRack>(0)); });
}
BENCHMARK(BM_BuildEffectRack)->Unit(benchmark::kMillisecond);

}  // namespace
