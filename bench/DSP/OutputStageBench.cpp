#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Output/OutputTailBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

void fillWithNoisyTone(OutputTailBuffer& buffer)
{
    uint32_t seed = 1;
    for (int n = 0; n < OutputTailBuffer::kHistoryLength; ++n) {
        seed = seed * 1664525u + 1013904223u;
        float s = 0.5f * std::sin(0.13f * static_cast<float>(n)) +
                  (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.02f;
        buffer.push(s);
    }
}

// Per pushed sample, idle (history only) and while a tail runs (the 32-stage lattice).
void BM_OutputTailPush(benchmark::State& state)
{
    const bool tail = state.range(0) != 0;
    OutputTailBuffer buffer;
    fillWithNoisyTone(buffer);
    float sum = 0.0f;
    for (auto _ : state) {
        if (tail)
            buffer.start();
        for (int n = 0; n < OutputTailBuffer::kTailLength; ++n) {
            float s = 0.0f;
            buffer.push(s);
            sum += s;
        }
        state.PauseTiming();
        fillWithNoisyTone(buffer);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * OutputTailBuffer::kTailLength);
}
BENCHMARK(BM_OutputTailPush)->Arg(0)->Arg(1);

// The fit at a transport stop.
void BM_OutputTailStart(benchmark::State& state)
{
    OutputTailBuffer buffer;
    fillWithNoisyTone(buffer);
    for (auto _ : state) {
        buffer.start();
        benchmark::DoNotOptimize(buffer.remainingTail());
    }
}
BENCHMARK(BM_OutputTailStart);

void BM_MixSmootherProcess(benchmark::State& state)
{
    MixSmoother mix;
    mix.setBaseCoefficient(0.002f);
    float left = 0.1f, right = -0.1f;
    float target = 0.0f;
    for (auto _ : state) {
        for (int n = 0; n < 128; ++n)
            mix.process(left, right, 0.3f, -0.3f, target, 1.0f - target, 0.5f);
        target = 1.0f - target;
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_MixSmootherProcess);

}  // namespace
