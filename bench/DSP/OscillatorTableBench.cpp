/*
 * Times table reads and the building of octave pyramids on synthetic signals. The kernel
 * benchmarks read at scattered points that ReadPoints prepares from a fixed seed, so the baseline
 * and AVX2 versions visit the same positions. The reader benchmarks build a pyramid, attach the
 * reader and select a level for the step before they read, and that order has to be kept. Read
 * benchmarks make kReads reads per iteration and report them as items, while the build benchmarks
 * repeat the whole build in each iteration.
 */
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/DSP/Tables/OctavePyramid.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kReads = 1024;

struct ReadPoints
{
    // The table is 32 samples longer than the index range, so a read at the highest index, 2047,
    // still has 32 samples after it for its taps.
    ReadPoints() : table(2048 + 32), index(kReads), phase(kReads), fraction(kReads)
    {
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = float(std::sin(i * 0.01));
        uint32_t state = 12345;
        for (int i = 0; i < kReads; ++i) {
            // The unsigned product wraps modulo 2^32, which is well defined. The state restarts
            // from the same seed in each object, so every run gets the same points.
            state = state * 1664525u + 1013904223u;
            index[i] = int(state >> 21);  // 0 .. 2047
            // The three values use separate bits of the state: the top 11 for the index, bits 8 to
            // 16 for the phase (0 to 511) and the low 8 for the fraction, which stays below 1 (at
            // most 255/256).
            phase[i] = int((state >> 8) & 511);
            fraction[i] = float(state & 255) / 256.0f;
        }
    }
    std::vector<float> table;
    std::vector<int> index, phase;
    std::vector<float> fraction;
};

// One 16-tap read (coefficient + fraction x slope) at independent random points of a table.
void BM_KernelRead(benchmark::State& state)
{
    const auto& kernel = InterpolationKernel::instance();
    ReadPoints p;
    std::vector<float> out(kReads);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i)
            out[i] = kernel.read(p.table.data() + p.index[i], p.phase[i], p.fraction[i]);
        // Exposing the pointer and then clobbering memory forces the compiler to carry out the
        // stores into out; without them it could drop the reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The loop itself carries the target attribute so that AVX2 reads can be inlined into it, which a
// caller without these targets could not do.
__attribute__((target("avx2,fma"))) void readAllAvx2(const InterpolationKernel& kernel, const ReadPoints& p,
                                                     float* out)
{
    for (int i = 0; i < kReads; ++i)
        out[i] = kernel.readAvx2(p.table.data() + p.index[i], p.phase[i], p.fraction[i]);
}

void BM_KernelReadAvx2(benchmark::State& state)
{
    // Both features are tested because the loop is compiled for both; running it on a processor
    // without them would hit an illegal instruction.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        state.SkipWithError("no AVX2");
        return;
    }
    const auto& kernel = InterpolationKernel::instance();
    ReadPoints p;
    std::vector<float> out(kReads);
    for (auto _ : state) {
        readAllAvx2(kernel, p, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_KernelReadAvx2);
#endif

// The reader's per-sample read of a 2,048-sample frame at a steady step (no level change).
void BM_PyramidReaderAdvance(benchmark::State& state)
{
    std::vector<float> frame(2048);
    for (int t = 0; t < 2048; ++t)
        frame[t] = float(std::sin(2.0 * M_PI * t / 2048.0));
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    buildOctavePyramid(builder, pyramid, 2048, frame.data(), true, 1.0f);
    OctavePyramidReader reader;
    reader.attach(&pyramid);
    // The step is in cycles per read: 440 / 48000 is about 0.00917, or 18.8 samples of the
    // 2,048-sample frame.
    const float step = 440.0f / 48000.0f;
    reader.selectLevel(step);
    double phase = 0.0;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kReads; ++i) {
            // Summing the results keeps every read live with a single value to expose. One
            // subtraction is enough to wrap the phase because the step is far below 1.
            sum += reader.advance(phase, step);
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

// The reader's block read of the same frame on each path: argument 0 the baseline path, 1 the
// AVX2 path (the one the processor's dispatch takes where it can).
void BM_PyramidReaderBlock(benchmark::State& state)
{
    const CpuPath path = state.range(0) == 0 ? CpuPath::Baseline : CpuPath::Avx2;
    if (path == CpuPath::Avx2 && detectedCpuPath() != CpuPath::Avx2) {
        state.SkipWithError("no AVX2");
        return;
    }
    std::vector<float> frame(2048);
    for (int t = 0; t < 2048; ++t)
        frame[t] = float(std::sin(2.0 * M_PI * t / 2048.0));
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    buildOctavePyramid(builder, pyramid, 2048, frame.data(), true, 1.0f);
    OctavePyramidReader reader;
    reader.attach(&pyramid);
    const float step = 440.0f / 48000.0f;
    reader.selectLevel(step);
    std::vector<double> phases(kReads);
    std::vector<float> steps(kReads, step), out(kReads);
    double phase = 0.0;
    for (auto _ : state) {
        // The phases are refilled inside the timed loop, so both paths also pay for this walk. The
        // phase carries over, so each block continues where the last one ended.
        for (int i = 0; i < kReads; ++i) {
            phases[i] = phase;
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
        reader.readBlock(path, phases.data(), steps.data(), out.data(), kReads);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_PyramidReaderBlock)->Arg(0)->Arg(1);

void BM_PyramidBuildPeriodicFrame(benchmark::State& state)
{
    std::vector<float> frame(2048);
    for (int t = 0; t < 2048; ++t)
        frame[t] = float(std::sin(2.0 * M_PI * 5 * t / 2048.0) + 0.3 * std::sin(t * 0.9));
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    for (auto _ : state) {
        buildOctavePyramid(builder, pyramid, 2048, frame.data(), true, 1.0f);
        benchmark::DoNotOptimize(pyramid.levels[11].data());
    }
}

void BM_PyramidBuildOneShot(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<float> sample(n);
    for (int t = 0; t < n; ++t)
        sample[t] = float(std::sin(t * 0.05) * std::exp(-t * 1e-5));
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    for (auto _ : state) {
        // Unlike the periodic build, this passes false and a last argument of 0.8. The builder and
        // pyramid are the same objects in each pass, so only the first build starts from fresh
        // ones.
        buildOctavePyramid(builder, pyramid, n, sample.data(), false, 0.8f);
        benchmark::DoNotOptimize(pyramid.levels[11].data());
    }
    // Items are input samples, so the rates for 2048 and 48000 samples can be compared directly.
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_KernelRead);
BENCHMARK(BM_PyramidReaderAdvance);
BENCHMARK(BM_PyramidBuildPeriodicFrame);
BENCHMARK(BM_PyramidBuildOneShot)->Arg(2048)->Arg(48000);
