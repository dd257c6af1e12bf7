// The edit controller's set-up and lookups, against the 16 ms timer tick.
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"

#include <benchmark/benchmark.h>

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
