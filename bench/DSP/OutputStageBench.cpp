/*
 * Times the parts of the output path separately: tail buffer pushes and starts, the output stage's
 * finish of a block, and the mix smoother. Each benchmark builds its object once, before the timed
 * loop, so state carries over between iterations and the loops restore what a pass has used up
 * where the next one needs it.
 */
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Output/OutputStage.h"
#include "source/DSP/Output/OutputTailBuffer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Pushes a full history of a 0.5 sine plus noise. The generator restarts at seed 1, so each call
// pushes the same samples. The seed's top 24 bits over 16777216 give 0 up to 1; less 0.5 and times
// 0.02, that is noise within 0.01 either way.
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
        // The pass has pushed kTailLength zeros, so the tone is put back outside the timing;
        // otherwise the next start would find silence in the history.
        state.PauseTiming();
        fillWithNoisyTone(buffer);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * OutputTailBuffer::kTailLength);
}
BENCHMARK(BM_OutputTailPush)->Arg(0)->Arg(1);

// Per stereo output sample of a 32-sample block: arg 0 sample after sample, arg 1 the block as
// one run; a second arg of 1 lets the gain glide through the block.
void BM_OutputStageFinish(benchmark::State& state)
{
    constexpr int32_t kBlock = 32;
    const bool run = state.range(0) != 0;
    const bool gliding = state.range(1) != 0;
    std::array<std::array<float, kBlock>, 2> source{};
    for (int32_t s = 0; s < kBlock; ++s) {
        source[0][static_cast<size_t>(s)] = 0.7f * std::sin(0.05f * static_cast<float>(s));
        source[1][static_cast<size_t>(s)] = 0.6f * std::cos(0.05f * static_cast<float>(s));
    }
    OutputStage stage;
    std::array<float, 2> meters{};
    auto block = source;
    float* channels[2] = {block[0].data(), block[1].data()};
    bool sounding = false;
    for (auto _ : state) {
        // Processing works in place through channels, so each pass needs a fresh copy, or the gain
        // would act on its own output. Both paths pay for this copy.
        block = source;
        if (gliding) {
            // Back to 1 for each block, or the glide would reach 0.25 and later blocks would time
            // a steady gain.
            stage.setGain(1.0f);
            stage.setTargetGain(0.25f);
        }
        if (run) {
            sounding |= stage.processRun(channels, 2, 0, kBlock, stage.targetGain(), meters.data());
        } else {
            for (int32_t s = 0; s < kBlock; ++s)
                sounding |= stage.processSample(channels, 2, s, meters.data());
        }
        benchmark::DoNotOptimize(block);
    }
    benchmark::DoNotOptimize(sounding);
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_OutputStageFinish)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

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
        // Swaps the two targets between 0 and 1 after 128 samples, so the smoother has a new
        // distance to cover.
        target = 1.0f - target;
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_MixSmootherProcess);

}  // namespace
