// Cost of the zero-latency convolver per sample for 1-s and 5-s impulses at 48 kHz, against a
// plain FFT overlap-add of the same impulse (one transform pair per block of the impulse's
// length, so a block's latency); the worst single sample of the convolver is reported beside
// its mean as "worst_ns", the least of its repeats (WorstSampleTimer), and "worst_raw_ns" with
// preemptions (a 64-sample period at 48 kHz is 1.33 ms).
#include "sdk/fft/Fft.h"
#include "bench/DSP/WorstSampleTimer.h"
#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<float> decayingNoise(int32_t samples)
{
    std::vector<float> s(static_cast<size_t>(samples) + 32768, 0.0f);
    uint32_t seed = 1;
    for (int32_t i = 0; i < samples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[static_cast<size_t>(i)] =
            (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * (1.0f - static_cast<float>(i) / samples);
    }
    return s;
}

void BM_ZeroLatencyConvolver(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(state.range(0));
    const std::vector<float> h = decayingNoise(length);
    const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(length);
    convolver->setImpulse(h.data(), length);
    WorstSampleTimer timer;
    int64_t n = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        float y = 0.0f;
        timer.time([&] { y = convolver->process(x); });
        benchmark::DoNotOptimize(y);
        ++n;
    }
    state.counters["worst_ns"] = timer.worstNs();
    state.counters["worst_raw_ns"] = timer.largestNs();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZeroLatencyConvolver)->Arg(48000)->Arg(240000);

// Overlap-add with blocks B of the impulse's length rounded up to a power of two (FFT size 2B),
// per sample of output.
void BM_PlainOverlapAdd(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(state.range(0));
    int32_t block = 1;
    while (block < length)
        block <<= 1;
    const int32_t size = 2 * block;
    const fft::Setup* setup = fft::Setup::get(size, fft::Kind::Real);
    fft::AlignedBuffer impulse(static_cast<size_t>(size)), work(setup->workFloatCount()),
        buffer(static_cast<size_t>(size)), spectrum(static_cast<size_t>(size)),
        overlap(static_cast<size_t>(size));
    const std::vector<float> h = decayingNoise(length);
    std::copy(h.begin(), h.begin() + length, impulse.data());
    setup->transform(impulse.data(), impulse.data(), work.data(), fft::Direction::Forward);
    for (auto _ : state) {
        for (int32_t i = 0; i < block; ++i)
            buffer[static_cast<size_t>(i)] = static_cast<float>((i * 7919) % 2001 - 1000) * 1e-3f;
        std::fill(buffer.data() + block, buffer.data() + size, 0.0f);
        setup->transform(buffer.data(), buffer.data(), work.data(), fft::Direction::Forward);
        std::fill(spectrum.data(), spectrum.data() + size, 0.0f);
        setup->convolveAccumulate(buffer.data(), impulse.data(), spectrum.data(), 1.0f / size);
        setup->transform(spectrum.data(), spectrum.data(), work.data(), fft::Direction::Backward);
        for (int32_t i = 0; i < block; ++i)
            overlap[static_cast<size_t>(i)] =
                overlap[static_cast<size_t>(block + i)] + spectrum[static_cast<size_t>(i)];
        std::copy(spectrum.data() + block, spectrum.data() + size, overlap.data() + block);
        benchmark::DoNotOptimize(overlap.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_PlainOverlapAdd)->Arg(48000)->Arg(240000);

}  // namespace
