#include "sdk/fft/Fft.h"

#include <benchmark/benchmark.h>

namespace {

void fill(fft::AlignedBuffer& b)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = float((i * 7919) % 1000) / 500.0f - 1.0f;
}

void transformBench(benchmark::State& state, fft::Kind kind, fft::Direction direction, bool ordered)
{
    const fft::Setup* setup = fft::Setup::get(int(state.range(0)), kind);
    fft::AlignedBuffer in(setup->floatCount()), out(setup->floatCount()), work(setup->workFloatCount() + 1);
    fill(in);
    for (auto _ : state) {
        if (ordered)
            setup->transformOrdered(in.data(), out.data(), work.data(), direction);
        else
            setup->transform(in.data(), out.data(), work.data(), direction);
        benchmark::DoNotOptimize(out.data());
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
        setup->convolveAccumulate(a.data(), b.data(), ab.data(), 1e-6f);
        benchmark::DoNotOptimize(ab.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_RealForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RealBackward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_RealForwardOrdered)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_ComplexForward)->RangeMultiplier(2)->Range(256, 8192);
BENCHMARK(BM_ConvolveAccumulate)->RangeMultiplier(2)->Range(256, 8192);
