// The edit controller's set-up and lookups, against the 16 ms timer tick.
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/LiveModulation.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace vst3;

namespace {

IPtr<hosting::HostApplication> host()
{
    return IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Bench Host"));
}

void BM_InitializeTerminate(benchmark::State& state)
{
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    int32 parameters = 0;
    for (auto _ : state) {
        controller->initialize(context->unknown());
        parameters = controller->getParameterCount() + controller->privateParameters().getParameterCount() +
                     controller->uiParameters().getParameterCount();
        controller->terminate();
    }
    state.counters["parameters"] = parameters;
    state.SetLabel("host + private + UI containers");
}
BENCHMARK(BM_InitializeTerminate)->Unit(benchmark::kMillisecond);

// One id per range that getParameterObject tells apart.
void BM_GetParameterObject(benchmark::State& state)
{
    static constexpr ParamID kIds[] = {14,        1002033,   100000027, 200000006, 300102005,
                                       467000003, 459000006, 471000012, 500000007};
    const ParamID id = kIds[state.range(0)];
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    controller->initialize(context->unknown());
    for (auto _ : state)
        benchmark::DoNotOptimize(controller->getParameterObject(id));
    state.SetLabel(std::to_string(id));
    controller->terminate();
}
BENCHMARK(BM_GetParameterObject)->DenseRange(0, 8);

// The host's most frequent call; it also takes a tick that the timer's own thread left due.
void BM_GetParamNormalized(benchmark::State& state)
{
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    controller->initialize(context->unknown());
    for (auto _ : state)
        benchmark::DoNotOptimize(controller->getParamNormalized(14));
    controller->terminate();
}
BENCHMARK(BM_GetParamNormalized);

// One timer tick on the host's UI thread, without a processor to poll.
void BM_TimerTick(benchmark::State& state)
{
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    controller->initialize(context->unknown());
    for (auto _ : state)
        controller->onTimer(nullptr);
    controller->terminate();
}
BENCHMARK(BM_TimerTick);

void BM_MidiControllerAssignment(benchmark::State& state)
{
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    controller->initialize(context->unknown());
    ParamID id = 0;
    int16 cc = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller->getMidiControllerAssignment(0, 5, cc, id));
        cc = static_cast<int16>((cc + 1) % 130);
    }
    controller->terminate();
}
BENCHMARK(BM_MidiControllerAssignment);

}  // namespace

// A knob's live value with all 64 modulation slots in use, one of them aimed at the knob: the
// editor asks this of every visible knob on each 16 ms frame (500 knobs on a full page).
void BM_GetModulatedParamValue(benchmark::State& state)
{
    auto context = host();
    auto controller = IPtr<NorvaController>::adopt(new NorvaController(false));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    controller->initialize(context->unknown());
    dsp->initialize(context->unknown());
    controller->connect(dsp.get());
    dsp->connect(static_cast<IConnectionPoint*>(controller.get()));
    const auto& ids = controller->getModDestinationIDs();
    for (int32_t slot = 0; slot < 64; ++slot)
        controller->messageSender().sendModMatrixAssign(slot, 1, 0, slot);
    // As while a note plays; no block runs here to clear it again.
    if (const NorvaDSPSharedData* shared = controller->getDSPSharedData())
        const_cast<NorvaDSPStatus*>(shared->status)->sounding.store(1);
    const ParamID knob = ids.size() > 10 ? ids[10] : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(controller->getModulatedParamValue(knob, true));
    // The share of one 16 ms frame that 500 knobs take.
    state.counters["frame_share_500_knobs"] = benchmark::Counter(
        16e-3 / 500, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    dsp->disconnect(static_cast<IConnectionPoint*>(controller.get()));
    controller->disconnect(dsp.get());
    dsp->terminate();
    controller->terminate();
}
BENCHMARK(BM_GetModulatedParamValue);

// The sum alone, over 64 slots and a list of the processor's size.
void BM_LiveModulationApply(benchmark::State& state)
{
    std::vector<ParamID> ids(1500);
    for (size_t n = 0; n < ids.size(); ++n)
        ids[n] = static_cast<ParamID>(n);
    std::array<int32_t, 64> destinations{};
    std::array<double, 64> amounts{};
    for (int32_t s = 0; s < 64; ++s) {
        destinations[static_cast<size_t>(s)] = s * 20;
        amounts[static_cast<size_t>(s)] = 0.01 * s;
    }
    const LiveModulation live{ids, destinations, amounts};
    for (auto _ : state)
        benchmark::DoNotOptimize(live.apply(200, 0.5, true));
}
BENCHMARK(BM_LiveModulationApply);
