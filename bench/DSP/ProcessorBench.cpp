// The processor's construction and teardown, and the message thread's answer to a poll with every
// outgoing queue full, against the controller's 16 ms poll period.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "source/Core/Messages/MessagePeer.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times building and destroying a whole processor, and one poll that empties its filled queues
// into a counting connection point. The poll benchmark first connects the two with a message, then
// on each pass fills the queues with the clock stopped and times only the answer. Throughput is
// based on the messages that arrive, not on the number queued.
const testsupport::TempHome home;

// Takes the processor's messages the way a controller does, and counts them.
class CountingSide : public vst3::ImplementsInterfaces<vst3::IConnectionPoint>
{
public:
    CountingSide() : peer_(this) {}
    vst3::tresult connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult notify(vst3::IMessage*) override
    {
        ++received;
        return vst3::kResultOk;
    }
    // Declared before peer_, so the count is initialised before this side is registered.
    int64_t received = 0;

private:
    MessagePeer peer_;  // registers this side as a live connection point
};

void BM_ProcessorBuildAndTeardown(benchmark::State& state)
{
    const bool isEffect = state.range(0) != 0;
    for (auto _ : state) {
        // The pointer goes out of scope at the end of each pass, so the teardown is timed too.
        auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(isEffect));
        benchmark::DoNotOptimize(dsp.get());
    }
}
BENCHMARK(BM_ProcessorBuildAndTeardown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PollWithFullQueues(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    auto side = vst3::IPtr<CountingSide>::adopt(new CountingSide);
    auto connected = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
    connected->setMessageID("Connected");
    // The address travels as an integer, so the cast to IConnectionPoint must come first: that
    // base may lie at another address than the object.
    connected->getAttributes()->setInt(
        "IConnectionPoint",
        static_cast<int64_t>(reinterpret_cast<uintptr_t>(static_cast<vst3::IConnectionPoint*>(side.get()))));
    dsp->notify(connected.get());
    dsp->answerPollForMessages();
    int64_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            NorvaDSP::AudioThreadScope audio;
            // Slot and index repeat together after 192 calls, the least common multiple of 64 and
            // 12, so the 512 calls name 192 different pairs.
            for (int32_t i = 0; i < 512; ++i)
                dsp->queueParamChange(&dsp->modMatrix().slot(i % 64), 2 + i % 12);
            for (int32_t i = 0; i < 128; ++i) {
                dsp->queueNoteDisplay(i, 1);
                dsp->queueMidiOutputDisplay(i, 0);
                dsp->queueMidiLearn(6000000 + static_cast<uint32_t>(i % 64) * 1000, 2 + i % 60);
            }
        }
        // Read after the fill, so the difference holds just what this poll delivers before it
        // returns.
        const int64_t before = side->received;
        state.ResumeTiming();
        dsp->answerPollForMessages();
        sent += side->received - before;
    }
    state.SetItemsProcessed(sent);
    state.counters["messages_per_poll"] = static_cast<double>(sent) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PollWithFullQueues)->Unit(benchmark::kMicrosecond);

}  // namespace
