// The convolution effect at 48 kHz: heap memory of one instance with a stereo impulse of 1, 5
// and 40 s (installed, and with a rebuilt impulse waiting in the worker's hand), and the cost per
// stereo sample through the effect as the rack runs it (one sample per call), with the worst
// single sample after a first pass through the whole impulse as "worst_ns", the least of its
// repeats (WorstSampleTimer), and "worst_raw_ns" with preemptions (a 64-sample period at 48 kHz
// is 1.33 ms).
#include "bench/DSP/WorstSampleTimer.h"
#include "source/DSP/Effects/VellConv.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::vector<std::vector<float>> stereoImpulse(int32_t frames)
{
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<size_t>(frames)));
    uint32_t seed = 1;
    for (auto& channel : channels)
        for (int32_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            channel[static_cast<size_t>(i)] =
                (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * (1.0f - static_cast<float>(i) / frames);
        }
    return channels;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_ConvolutionEffectMemory(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0) * static_cast<int64_t>(kRate));
    double installed = 0.0, pending = 0.0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::vector<std::vector<float>> impulse = stereoImpulse(frames);
        auto conv = std::make_unique<VellConv>(0);
        conv->setSampleRate(kRate);
        conv->installImpulse(std::move(impulse), kRate);
        conv->stopWorker();
        installed = static_cast<double>(heapInUse() - before);
        // A knob moved: the worker's rebuilt impulse waits in the mailbox.
        std::vector<double> params;
        conv->getNormalizedValues(params);
        params[VellConv::kParamSize] = 0.6;
        float l = 0.0f, r = 0.0f;
        conv->process(&l, &r, 0, params.data(), FXProcessContext{kRate});
        conv->runWorkerPass();
        pending = static_cast<double>(heapInUse() - before);
        conv.reset();
    }
    state.counters["installed_MB"] = installed / (1 << 20);
    state.counters["with_pending_MB"] = pending / (1 << 20);
}
BENCHMARK(BM_ConvolutionEffectMemory)->Arg(1)->Arg(5)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConvolutionEffectPerSample(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0) * static_cast<int64_t>(kRate));
    VellConv conv(0);
    conv.setSampleRate(kRate);
    conv.installImpulse(stereoImpulse(frames), kRate);
    conv.stopWorker();
    std::vector<double> params;
    conv.getNormalizedValues(params);
    params[VellConv::kParamTone] = 0.3;
    const FXProcessContext context{kRate};
    // Once through the whole impulse first, so that every partition's memory has been touched.
    for (int32_t i = 0; i < conv.engine()->maxLength; ++i) {
        float l = 0.001f * static_cast<float>(i % 7), r = -l;
        conv.process(&l, &r, 1, params.data(), context);
    }
    WorstSampleTimer timer;
    int64_t n = 0;
    for (auto _ : state) {
        float l = static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        float r = -l;
        timer.time([&] { conv.process(&l, &r, 1, params.data(), context); });
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.counters["worst_ns"] = timer.worstNs();
    state.counters["worst_raw_ns"] = timer.largestNs();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvolutionEffectPerSample)->Arg(1)->Arg(5);

}  // namespace
