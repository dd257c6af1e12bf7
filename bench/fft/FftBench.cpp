/*
 * Times real and complex transforms, a spectral multiply-and-add and, as a yardstick, FFTW's own
 * real transforms, at sizes from 256 to 8192. The transform benches share one routine that fetches
 * the set-up for a size, fills the input with repeatable data and transforms it out of place. The
 * measured variants first wait for the background measuring, once per process, and then go through
 * that same routine. Buffers and plans are made outside the timed loops, and each bench reports
 * points processed, so results compare across sizes.
 */
#include "sdk/fft/Fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Repeatable values from -1 to 0.998: index 1 gives 7919 % 1000 = 919, hence 0.838. As 7919 shares
// no factor with 1000, the pattern repeats only after 1000 samples.
void fill(fft::AlignedBuffer& b)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = float((i * 7919) % 1000) / 500.0f - 1.0f;
}

void transformBench(benchmark::State& state, fft::Kind kind, fft::Direction direction, bool ordered)
{
    const fft::Setup* setup = fft::Setup::get(int(state.range(0)), kind);
    // Buffer sizes come from the set-up because they depend on the kind as well as the length. The
    // extra float keeps the work buffer from being empty when the set-up asks for none.
    fft::AlignedBuffer in(setup->floatCount()), out(setup->floatCount()), work(setup->workFloatCount() + 1);
    fill(in);
    for (auto _ : state) {
        if (ordered)
            setup->transformOrdered(in.data(), out.data(), work.data(), direction);
        else
            setup->transform(in.data(), out.data(), work.data(), direction);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the written output as read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RealForward(benchmark::State& s)
{
    transformBench(s, fft::Kind::Real, fft::Direction::Forward, false);
}
void BM_RealBackward(benchmark::State& s)
{
    transformBench(s, fft::Kind::Real, fft::Direction::Backward, false);
}
void BM_RealForwardOrdered(benchmark::State& s)
{
    transformBench(s, fft::Kind::Real, fft::Direction::Forward, true);
}
void BM_ComplexForward(benchmark::State& s)
{
    transformBench(s, fft::Kind::Complex, fft::Direction::Forward, false);
}

void BM_ConvolveAccumulate(benchmark::State& state)
{
    const fft::Setup* setup = fft::Setup::get(int(state.range(0)), fft::Kind::Real);
    fft::AlignedBuffer a(setup->floatCount()), b(setup->floatCount()), ab(setup->floatCount());
    fill(a);
    fill(b);
    for (auto _ : state) {
        // The products add up in `ab` over the whole run, and the small scale keeps that sum
        // growing slowly.
        setup->convolveAccumulate(a.data(), b.data(), ab.data(), 1e-6f);
        benchmark::DoNotOptimize(ab.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The set-ups after the background measuring (every size measured once, before the first run).
void measureOnce()
{
    // The initialiser of a static local runs once, so whichever measured bench comes first pays
    // for the measuring and the others go straight on.
    static const bool done = [] {
        std::vector<std::pair<int, fft::Kind>> sizes;
        // Six sizes, 256 to 8192 by doubling, matching the ranges registered for the measured
        // benches. A size added there has to be added here too.
        for (int n = 256; n <= 8192; n *= 2)
            sizes.emplace_back(n, fft::Kind::Real);
        fft::MeasuredPlans plans("", std::move(sizes));
        // Blocks until the measuring is over, so it does not compete with the timed loops.
        plans.wait();
        return true;
    }();
    (void)done;
}

void BM_MeasuredRealForward(benchmark::State& s)
{
    // Has to come before transformBench, which fetches its set-up straight away.
    measureOnce();
    transformBench(s, fft::Kind::Real, fft::Direction::Forward, false);
}
void BM_MeasuredRealBackward(benchmark::State& s)
{
    measureOnce();
    transformBench(s, fft::Kind::Real, fft::Direction::Backward, false);
}

// The peer: FFTW's own real transforms with plans of the given flags, on the same aligned
// buffers (the backward one on a scratch copy, as c2r overwrites its input like ours does).
void rawFftw(benchmark::State& state, bool forward, unsigned flags)
{
    const int n = int(state.range(0));
    // A real transform of n points yields n / 2 + 1 complex bins, which is n + 2 floats: 258 for n
    // = 256.
    fft::AlignedBuffer in(n + 2), out(n + 2), work(n + 2);
    fill(in);
    auto* spectrum = reinterpret_cast<fftwf_complex*>(work.data());
    fftwf_plan plan = forward ? fftwf_plan_dft_r2c_1d(n, in.data(), spectrum, flags)
                              : fftwf_plan_dft_c2r_1d(n, spectrum, out.data(), flags);
    // Planning with FFTW_MEASURE overwrites the arrays it is given, so the input is filled again
    // afterwards.
    fill(in);
    for (auto _ : state) {
        if (forward) {
            fftwf_execute_dft_r2c(plan, in.data(), spectrum);
        } else {
            // The backward transform destroys its input, so each iteration starts from a fresh
            // copy. The copy is part of the measured time.
            std::copy(in.data(), in.data() + n + 2, work.data());
            fftwf_execute_dft_c2r(plan, spectrum, out.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_RawFftwMeasuredForward(benchmark::State& s)
{
    rawFftw(s, true, FFTW_MEASURE);
}
void BM_RawFftwMeasuredBackward(benchmark::State& s)
{
    rawFftw(s, false, FFTW_MEASURE);
}

BENCHMARK(BM_MeasuredRealForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_MeasuredRealBackward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RawFftwMeasuredForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RawFftwMeasuredBackward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RealForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RealBackward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RealForwardOrdered)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_ComplexForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_ConvolveAccumulate)->RangeMultiplier(2)->Range(256, 8192);
