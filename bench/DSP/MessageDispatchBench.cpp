// How long the matrix and module-reset messages keep the audio thread out: each runs its whole
// work under the message lock, so the time of notify bounds the time the lock is held. Compare
// with one 64-sample block at 48 kHz (1.33 ms), which a held lock delays.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

const testsupport::TempHome home;

constexpr double kBlockSeconds = 64.0 / 48000.0;

vst3::IPtr<vst3::HostMessage> makeMessage(const char* id,
                                          const std::function<void(vst3::IAttributeList&)>& fill)
{
    auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
    message->setMessageID(id);
    fill(*message->getAttributes());
    return message;
}

// A matrix whose slots all hold a connection, so that sorting and moving have work to do.
void fillMatrix(NorvaDSP& dsp)
{
    const auto& destinations = dsp.modMatrix().destinationPairs();
    for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s) {
        auto edit = makeMessage("ModMatrix", [&](vst3::IAttributeList& a) {
            a.setInt("ModSlotID", s);
            a.setInt("SrcID", 1 + (s * 7) % 57);
            a.setInt("DestID", static_cast<int64_t>((s * 13) % destinations.size()));
        });
        dsp.notify(edit.get());
    }
    dsp.answerPollForMessages();
}

void run(benchmark::State& state, vst3::IMessage* message, NorvaDSP& dsp)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(dsp.notify(message));
        state.PauseTiming();
        dsp.answerPollForMessages();  // empties the report queues the handler filled
        state.ResumeTiming();
    }
    state.counters["blocks"] = benchmark::Counter(
        kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ModMatrixSort(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto sort =
        makeMessage("ModMatrix", [&](vst3::IAttributeList& a) { a.setInt("DoSort", state.range(0)); });
    run(state, sort.get(), *dsp);
}
BENCHMARK(BM_ModMatrixSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ModMatrixMove(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto move = makeMessage("ModMatrix", [](vst3::IAttributeList& a) {
        a.setInt("ModSlotID", 0);
        a.setInt("DoMove", 63);
    });
    run(state, move.get(), *dsp);
}
BENCHMARK(BM_ModMatrixMove)->Unit(benchmark::kMicrosecond);

void BM_InitEveryLFO(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto init = makeMessage("InitModule", [](vst3::IAttributeList& a) {
        a.setString("ModuleTypeString", u"LFO");
        a.setInt("ModuleID", -1);
    });
    run(state, init.get(), *dsp);
}
BENCHMARK(BM_InitEveryLFO)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
