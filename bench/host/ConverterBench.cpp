// The converter slots the device paths use (4-19), the soft clip (52; its buffer is refilled
// before each run) and the peak meter (56), portable and SIMD, over 256 and 4,096 samples; a
// plain copy of the same bytes for scale. Counters: ns per sample.
#include "host/audio/converters/ConverterTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

const ConverterTable& tableFor(int simd)
{
    // Built once, on the first call. The SSE step takes the portable table and the SSE2 step takes
    // that result, so their order matters. runSlot fetches the table before its loop, which keeps
    // this work out of the timing.
    static const ConverterTable simdTable = WithSse2Converters(WithSseConverters(ScalarConverters()));
    return simd ? simdTable : ScalarConverters();
}

struct Buffers
{
    // The 24-bit samples are packed in three bytes each, so 256 samples take 768 bytes.
    explicit Buffers(int n) : f(n), d(n), f2(n), d2(n), i16(n), i32(n), i24(3 * n)
    {
        // The fixed seed gives each run of the same size identical input.
        std::mt19937 rng(5);
        // The range goes past full scale on purpose: about one sample in six lies outside -1 to 1,
        // so the float conversions and the soft clip also meet values that are too large.
        std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
        for (int k = 0; k < n; ++k) {
            f[k] = dist(rng);
            d[k] = f[k];
            i32[k] = static_cast<int32_t>(rng());
            i16[k] = static_cast<int16_t>(rng());
        }
        for (auto& b : i24)
            b = static_cast<uint8_t>(rng());
    }
    std::vector<float> f;
    std::vector<double> d;
    // Separate float and double outputs leave f and d intact as sources. The integer buffers serve
    // as source in some slots and destination in others, which works because each benchmark run
    // builds its own Buffers.
    std::vector<float> f2;
    std::vector<double> d2;
    std::vector<int16_t> i16;
    std::vector<int32_t> i32;
    std::vector<uint8_t> i24;
};

// Rate and invert together turn the sample total into seconds per sample: 256 million samples in
// 0.0256 s give 1e-10, or 0.1 ns. The stored value is in seconds, and the console adds the unit
// prefix.
void perSample(benchmark::State& state, int n)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Shared body of the slot benchmarks: the first argument is the sample count, the second picks the
// table.
template <class Call>
void runSlot(benchmark::State& state, Call call)
{
    const int n = static_cast<int>(state.range(0));
    const ConverterTable& t = tableFor(static_cast<int>(state.range(1)));
    Buffers b(n);
    for (auto _ : state) {
        call(t, b, n);
        // Makes the compiler treat the written buffers as observed, so it can't drop or merge the
        // conversions.
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}

// The body must use the names t, b and n, as the lambda captures nothing. Commas are fine inside
// parentheses, but one outside them would split the macro argument. Each use registers four runs:
// two sizes times two tables.
#define SLOT_BENCH(name, body)                                                                               \
    void BM_##name(benchmark::State& state)                                                                  \
    {                                                                                                        \
        runSlot(state, [](const ConverterTable& t, Buffers& b, int n) { body; });                            \
    }                                                                                                        \
    BENCHMARK(BM_##name)->ArgsProduct({{256, 4096}, {0, 1}})->ArgNames({"n", "simd"})

SLOT_BENCH(Int16ToFloat, t.Int16ToFloat(b.i16.data(), b.f2.data(), n));
SLOT_BENCH(Int16ToDbl, t.Int16ToDbl(b.i16.data(), b.d2.data(), n));
SLOT_BENCH(FloatToInt16, t.FloatToInt16(b.f.data(), b.i16.data(), n));
SLOT_BENCH(DoubleToInt16, t.DoubleToInt16(b.d.data(), b.i16.data(), n));
SLOT_BENCH(Int24ToFloat, t.Int24ToFloat(b.i24.data(), b.f2.data(), n));
SLOT_BENCH(Int24ToDbl, t.Int24ToDbl(b.i24.data(), b.d2.data(), n));
SLOT_BENCH(FloatToInt24, t.FloatToInt24(b.f.data(), b.i24.data(), n));
SLOT_BENCH(DoubleToInt24, t.DoubleToInt24(b.d.data(), b.i24.data(), n));
SLOT_BENCH(Int32ToFloat, t.Int32ToFloat(b.i32.data(), b.f2.data(), n));
SLOT_BENCH(Int32ToDbl, t.Int32ToDbl(b.i32.data(), b.d2.data(), n));
SLOT_BENCH(Int32BitsToFloat, t.Int32BitsToFloat(b.i32.data(), b.f2.data(), 24, n));
SLOT_BENCH(Int32BitsToDbl, t.Int32BitsToDbl(b.i32.data(), b.d2.data(), 24, n));
SLOT_BENCH(FloatToInt32, t.FloatToInt32(b.f.data(), b.i32.data(), n));
SLOT_BENCH(DoubleToInt32, t.DoubleToInt32(b.d.data(), b.i32.data(), n));
SLOT_BENCH(FloatToInt32Bits, t.FloatToInt32Bits(b.f.data(), b.i32.data(), 24, n));
SLOT_BENCH(DoubleToInt32Bits, t.DoubleToInt32Bits(b.d.data(), b.i32.data(), 24, n));
// The clip works in place, so without the copy later iterations would clip their own output. The
// copy is part of the measured time; BM_PlainCopyFloat shows the cost of that copy alone.
SLOT_BENCH(SoftClipFloat, std::memcpy(b.f2.data(), b.f.data(), sizeof(float) * n);
           t.SoftClipFloat(b.f2.data(), n));
// The peak is only returned, not stored in a buffer, so the result itself has to be kept alive.
SLOT_BENCH(PeakFloat, benchmark::DoNotOptimize(t.PeakFloat(b.f.data(), n)));

// Uses no converter table, hence no simd argument and its own loop instead of runSlot.
void BM_PlainCopyFloat(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Buffers b(n);
    for (auto _ : state) {
        std::memcpy(b.f2.data(), b.f.data(), sizeof(float) * n);
        benchmark::ClobberMemory();
    }
    perSample(state, n);
}
BENCHMARK(BM_PlainCopyFloat)->Arg(256)->Arg(4096)->ArgName("n");

}  // namespace
