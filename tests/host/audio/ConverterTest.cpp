// The converter table: the listed values for the portable and the SIMD routines, bad input, and
// every SIMD routine against the portable one on random buffers of every length 0 to 67 (each
// buffer exactly as long as its count, so any read or write past it is an ASan error).
#include "host/audio/converters/ConverterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

const ConverterTable& scalar()
{
    return ScalarConverters();
}

// Layers the SSE2 routines over the SSE ones over the portable table. The static is built on first
// use and lives to the end of the run, so the pointer that bothTables() hands out stays valid.
const ConverterTable& simd()
{
    static const ConverterTable table = WithSse2Converters(WithSseConverters(ScalarConverters()));
    return table;
}

// Pairs a table with the label that failure messages print, so one loop can check both tables and
// still tell which of them failed.
struct Tables
{
    const char* name;
    const ConverterTable* table;
};

std::vector<Tables> bothTables()
{
    return {{"scalar", &scalar()}, {"simd", &simd()}};
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Converters, IntegerConversionsAtTheListedValues)
{
    // The tables differ only below -1: the portable routine stops at -32767, while the SIMD one
    // goes down to -32768. Both give -32767 for exactly -1, and both turn NaN and denormals into
    // 0.
    struct Case
    {
        float in;
        int16_t scalar16, simd16;
    };
    for (const Case& c : {Case{1.0f, 32767, 32767}, Case{-1.0f, -32767, -32767}, Case{-2.0f, -32767, -32768},
                          Case{kNaN, 0, 0}, Case{kInf, 32767, 32767}, Case{-kInf, -32767, -32768},
                          Case{1e-40f, 0, 0}, Case{-1e-40f, 0, 0}}) {
        // 7 is no expected result, so a float routine that writes nothing fails even in the cases
        // that expect 0.
        int16_t a = 7, b = 7;
        scalar().FloatToInt16(&c.in, &a, 1);
        simd().FloatToInt16(&c.in, &b, 1);
        EXPECT_EQ(a, c.scalar16) << c.in;
        EXPECT_EQ(b, c.simd16) << c.in;
        // Widening a float to double is exact, for NaN, infinities and denormals too, so the
        // double routines must meet the same expected values.
        const double d = c.in;
        scalar().DoubleToInt16(&d, &a, 1);
        simd().DoubleToInt16(&d, &b, 1);
        EXPECT_EQ(a, c.scalar16) << c.in;
        EXPECT_EQ(b, c.simd16) << c.in;
    }

    const float half = 0.5f;
    uint8_t bytes[3];
    scalar().FloatToInt24(&half, bytes, 1);
    // Samples are packed low byte first. 0.5 * 8388607 is 4194303.5, which the portable routine
    // cuts to 4194303; the SIMD routine gives 0.5 * 8388608 = 4194304, the bytes 00 00 40 checked
    // below.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16, 4194303);
    simd().FloatToInt24(&half, bytes, 1);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x40);

    for (const auto& [name, table] : bothTables()) {
        // The two ends of the 24-bit range, low byte first. Dividing by 2^23 gives 8388607 /
        // 8388608 = 0.99999988 at the top and exactly -1 at the bottom.
        const uint8_t top[3] = {0xFF, 0xFF, 0x7F}, bottom[3] = {0x00, 0x00, 0x80};
        float f = 0;
        table->Int24ToFloat(top, &f, 1);
        EXPECT_FLOAT_EQ(f, 0.99999988f) << name;
        table->Int24ToFloat(bottom, &f, 1);
        EXPECT_EQ(f, -1.0f) << name;
        // A 24-bit sample in the low bits of an int32, with only its sign bit set and the top byte
        // zero. The routine has to extend the sign from bit 23; read as a plain int32 the value
        // would be positive and come out as +1.
        const int32_t sign24 = 0x00800000;
        table->Int32BitsToFloat(&sign24, &f, 24, 1);
        EXPECT_EQ(f, -1.0f) << name;
        double d = 0;
        table->Int32BitsToDbl(&sign24, &d, 24, 1);
        EXPECT_NEAR(d, -1.0, 1e-9) << name;

        const float full[2] = {1.0f, -1.0f};
        int32_t n16[2];
        table->FloatToInt32Bits(full, n16, 16, 2);
        EXPECT_EQ(n16[0], 32767) << name;
        // One bound that serves both tables, as it accepts -32767 and -32768 alike; the SIMD
        // routine's exact value is checked after the loop.
        EXPECT_LE(n16[1], -32767) << name;
    }
    const float minusOne = -1.0f;
    int32_t v = 0;
    simd().FloatToInt32Bits(&minusOne, &v, 16, 1);
    EXPECT_EQ(v, -32768);
    simd().FloatToInt32(&minusOne, &v, 1);
    // At 32 bits, -1 reaches the very lowest int32 in the SIMD routine, while the portable one
    // stops one step above it, at the negative of the largest int32.
    EXPECT_EQ(v, std::numeric_limits<int32_t>::min());
    scalar().FloatToInt32(&minusOne, &v, 1);
    EXPECT_EQ(v, -2147483647);
}

TEST(Converters, BufferOperationsAtTheListedValues)
{
    for (const auto& [name, table] : bothTables()) {
        // The expected 0.465812 fits x(27 + x*x) / (27 + 9x*x) at 0.5, which is 13.625 / 29.25.
        // That expression reaches exactly 1 at x = 3, and larger inputs must stay at 1 with their
        // sign kept.
        float clip[5] = {0.5f, 3.0f, 10.0f, -10.0f, 0.0f};
        table->SoftClipFloat(clip, 5);
        EXPECT_NEAR(clip[0], 0.465812f, 1e-6f) << name;
        EXPECT_EQ(clip[1], 1.0f) << name;
        EXPECT_EQ(clip[2], 1.0f) << name;
        EXPECT_EQ(clip[3], -1.0f) << name;
        EXPECT_EQ(clip[4], 0.0f) << name;

        float ramp[3] = {1, 1, 1};
        // The ramp includes both end gains: three samples take two steps of 0.5. A single sample
        // has no step to divide the range by, so it takes the start gain: 2 * 0.25 = 0.5.
        table->GainRampFloat(ramp, 3, 0.0f, 1.0f);
        EXPECT_EQ(ramp[0], 0.0f);
        EXPECT_EQ(ramp[1], 0.5f);
        EXPECT_EQ(ramp[2], 1.0f);
        float single = 2;
        table->GainRampFloat(&single, 1, 0.25f, 1.0f);
        EXPECT_EQ(single, 0.5f) << name;

        const float source[5] = {1, -2, 3, -4, 5};
        float copy[5] = {};
        table->ScaleCopyFloat(source, copy, 5, 1.0f);
        EXPECT_EQ(std::memcmp(copy, source, sizeof copy), 0) << name;
        // A gain of one must leave even a NaN in place. A gain of zero must write zeros instead of
        // multiplying, since NaN * 0 is still NaN.
        float untouched[5] = {1, -2, 3, -4, kNaN};
        table->ScaleFloat(untouched, 5, 1.0f);
        EXPECT_EQ(untouched[3], -4.0f) << name;
        EXPECT_TRUE(std::isnan(untouched[4])) << name;
        table->ScaleFloat(untouched, 5, 0.0f);
        EXPECT_EQ(untouched[4], 0.0f) << name;

        EXPECT_EQ(table->PeakFloat(source, 5), 5.0f) << name;
        // An empty buffer has to give 0 for peak and RMS; for RMS a plain mean would divide zero
        // by zero and return NaN.
        EXPECT_EQ(table->PeakFloat(source, 0), 0.0f) << name;
        EXPECT_EQ(table->RmsFloat(source, 0), 0.0f) << name;
        const float zeros[3] = {};
        EXPECT_EQ(table->RmsFloat(zeros, 3), 0.0f) << name;
        // The squares 1 + 4 + 9 + 16 + 25 add up to 55, so the mean is 11.
        EXPECT_NEAR(table->RmsFloat(source, 5), std::sqrt(55.0f / 5.0f), 1e-6f) << name;

        // NaN and the denormal become 0, the infinities become large finite values and 0.5 is left
        // alone. The result is false when something had to be replaced, so the second pass over
        // the same buffer returns true.
        float sanitized[5] = {kNaN, kInf, -kInf, 1e-40f, 0.5f};
        EXPECT_FALSE(table->SanitizeFloat(sanitized, 5)) << name;
        uint32_t bits;
        std::memcpy(&bits, &sanitized[1], 4);
        EXPECT_EQ(bits, 0x7A83126Eu);
        EXPECT_EQ(sanitized[0], 0.0f);
        EXPECT_EQ(sanitized[2], -3.4028234e35f);
        EXPECT_EQ(sanitized[3], 0.0f);
        EXPECT_EQ(sanitized[4], 0.5f);
        EXPECT_TRUE(table->SanitizeFloat(sanitized, 5));

        double fade[3] = {1, 1, 1};
        double gain = 1.0;
        // Each sample is multiplied by the held gain, and then the gain by the factor: the samples
        // become 1, 0.5 and 0.25, and 0.125 is left for the next block. The caller keeps the gain,
        // which lets a fade run across blocks.
        table->FadeDouble(fade, 3, &gain, 0.5);
        EXPECT_EQ(fade[2], 0.25);
        EXPECT_EQ(gain, 0.125);
        // A factor of zero silences from the first sample on: the held 0.125 is not applied once
        // more, as the order used for other factors would do.
        table->FadeDouble(fade, 3, &gain, 0.0);
        EXPECT_EQ(fade[0], 0.0);
        EXPECT_EQ(gain, 0.0);
    }
}

TEST(Converters, FadesAtAFactorOfOneApplyTheHeldGainAndCopy)
{
    // Each fade over {1, -2, 4} at a held gain of 0.5: the samples it writes, in place or into a
    // destination that starts at 9.
    using FadeRun = std::function<std::array<double, 3>(const ConverterTable&, double* gain)>;
    // All four results are returned as doubles so that one comparison serves them. The expected
    // samples are exact in float as well, so no tolerance is needed.
    const std::pair<const char*, FadeRun> fades[] = {
        {"FadeFloat",
         [](const ConverterTable& t, double* gain) {
             float b[3] = {1, -2, 4};
             t.FadeFloat(b, 3, gain, 1.0);
             return std::array<double, 3>{b[0], b[1], b[2]};
         }},
        {"FadeDouble",
         [](const ConverterTable& t, double* gain) {
             std::array<double, 3> b = {1, -2, 4};
             t.FadeDouble(b.data(), 3, gain, 1.0);
             return b;
         }},
        {"FadeCopyFloat",
         [](const ConverterTable& t, double* gain) {
             const float s[3] = {1, -2, 4};
             float d[3] = {9, 9, 9};
             t.FadeCopyFloat(s, d, 3, gain, 1.0);
             return std::array<double, 3>{d[0], d[1], d[2]};
         }},
        {"FadeCopyDouble",
         [](const ConverterTable& t, double* gain) {
             const double s[3] = {1, -2, 4};
             std::array<double, 3> d = {9, 9, 9};
             t.FadeCopyDouble(s, d.data(), 3, gain, 1.0);
             return d;
         }},
    };
    for (const auto& [name, table] : bothTables()) {
        for (const auto& [fadeName, run] : fades) {
            double gain = 0.5;
            // A factor of one doesn't mean there is nothing to do. A routine that skipped the work
            // would leave 1, -2, 4 in place, or the 9s in the destination, instead of applying the
            // held 0.5.
            EXPECT_EQ(run(*table, &gain), (std::array<double, 3>{0.5, -1.0, 2.0})) << name << " " << fadeName;
            EXPECT_EQ(gain, 0.5) << name << " " << fadeName;
        }
    }
}

TEST(Converters, InPlaceWideningAndNarrowing)
{
    // Float to double sharing the start address: the buffer is big enough for the doubles.
    std::vector<double> storage(9);
    auto* floats = reinterpret_cast<float*>(storage.data());
    for (int i = 0; i < 9; ++i)
        floats[i] = static_cast<float>(i) * 0.25f - 1.0f;
    // Widening in place has to run from the last sample to the first: double 0 covers the bytes of
    // floats 0 and 1, so writing it first would destroy float 1 before it is read.
    scalar().FloatToDbl(floats, storage.data(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(storage[i], i * 0.25 - 1.0) << i;
    // Narrowing in place needs the opposite direction. Float i lands inside double i / 2, which a
    // forward pass has already read.
    scalar().DoubleToFloat(storage.data(), floats, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(floats[i], static_cast<float>(i) * 0.25f - 1.0f) << i;

    // The count is in samples, not bytes: 4 samples of 16 bits cover all eight bytes. The 64-bit
    // swap then works on the result of the first one, so it reverses 2 1 4 3 6 5 8 7 and not the
    // original order.
    std::vector<uint8_t> swapped = {1, 2, 3, 4, 5, 6, 7, 8};
    scalar().SwapBytes16(swapped.data(), 4);
    EXPECT_EQ(swapped, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
    scalar().SwapBytes64(swapped.data(), 1);
    EXPECT_EQ(swapped, (std::vector<uint8_t>{7, 8, 5, 6, 3, 4, 1, 2}));
    std::vector<uint8_t> three = {1, 2, 3, 4, 5, 6};
    scalar().SwapBytes24(three.data(), 2);
    EXPECT_EQ(three, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(Converters, CountsOfZeroOrLessTouchNothing)
{
    for (const auto& [name, table] : bothTables()) {
        // Negative counts are tried as well because one converted to an unsigned size would turn
        // into a huge length.
        for (int count : {0, -1, -100}) {
            float f[4] = {1, 2, 3, 4};
            double d[4] = {1, 2, 3, 4};
            int16_t s[4] = {9, 9, 9, 9};
            int32_t w[4] = {9, 9, 9, 9};
            uint8_t b[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
            double gain = 0.5;
            // The arguments are picked so that a stray write shows: the integer buffers hold 9s
            // and the gains are mostly 0, which would wipe the 1, 2, 3, 4 in the real buffers.
            table->FloatToInt16(f, s, count);
            table->DoubleToInt24(d, b, count);
            table->FloatToInt32Bits(f, w, 24, count);
            table->Int24ToFloat(b, f, count);
            table->ScaleFloat(f, count, 0.0f);
            table->ScaleCopyDouble(d, d, count, 0.0);
            table->AddConstCopyFloat(f, f, count, 1.0f);
            table->LinearRampFloat(f, count, 0.0f, 0.0f);
            table->ExpRampCopyDouble(d, d, count, 0.0, 1.0);
            table->GainRampFloat(f, count, 0.0f, 1.0f);
            // A factor of zero clears the held gain when there are samples to fade; with none, the
            // gain has to stay at 0.5.
            table->FadeCopyFloat(f, f, count, &gain, 0.0);
            table->SoftClipDouble(d, count);
            table->SwapBytes32(w, count);
            // With nothing to measure the peak and RMS are 0, and with nothing to replace
            // SanitizeFloat reports true.
            EXPECT_EQ(table->PeakFloat(f, count), 0.0f);
            EXPECT_EQ(table->RmsDouble(d, count), 0.0);
            EXPECT_TRUE(table->SanitizeFloat(f, count));
            EXPECT_EQ(f[0], 1.0f) << name << count;
            EXPECT_EQ(d[3], 4.0) << name << count;
            EXPECT_EQ(s[0], 9) << name << count;
            EXPECT_EQ(w[0], 9) << name << count;
            EXPECT_EQ(b[11], 9) << name << count;
            EXPECT_EQ(gain, 0.5) << name << count;
        }
    }
}

// Random samples in -1.3 to 1.3, past full scale on both sides so that clamping is exercised.
// Buffers of six or more also get exactly 1, -1 and 0, values that random draws would hardly ever
// hit.
template <class T>
std::vector<T> randomSamples(int count, std::mt19937& rng)
{
    std::uniform_real_distribution<double> dist(-1.3, 1.3);
    std::vector<T> v(static_cast<size_t>(count));
    for (auto& x : v)
        x = static_cast<T>(dist(rng));
    if (count > 5) {
        v[1] = T(1);
        v[3] = T(-1);
        v[5] = T(0);
    }
    return v;
}

// Runs a two-buffer routine of both tables on the same input; checks every sample.
template <class In, class Out, class Call, class Check>
void compareOnEveryLength(Call call, Check check, int outPerSample = 1)
{
    // The fixed seed makes a failure repeatable. Lengths up to 67 give every remainder for groups
    // of 4, 8 or 16 samples, and also buffers too short to fill one group.
    std::mt19937 rng(1234);
    for (int n = 0; n <= 67; ++n) {
        const std::vector<In> in = randomSamples<In>(n, rng);
        std::vector<Out> a(static_cast<size_t>(n * outPerSample)), b(a.size());
        call(scalar(), in.data(), a.data(), n);
        call(simd(), in.data(), b.data(), n);
        for (size_t i = 0; i < a.size(); ++i)
            check(a[i], b[i], n, i);
        // Every sample of the SIMD routine equals the same sample converted alone (vector lane
        // and scalar tail follow one rule).
        for (int i = 0; i < n; ++i) {
            // This comparison is exact even where check allows a tolerance: the tolerance covers
            // differences between the two tables, not between positions within one buffer.
            std::vector<Out> one(static_cast<size_t>(outPerSample));
            call(simd(), in.data() + i, one.data(), 1);
            for (int k = 0; k < outPerSample; ++k)
                ASSERT_EQ(one[k], b[static_cast<size_t>(i * outPerSample + k)]) << "n=" << n << " i=" << i;
        }
    }
}

// A failed assertion returns from this lambda only, so the caller's loop goes on and reports the
// other samples that differ too.
auto exact = [](auto a, auto b, int n, size_t i) { ASSERT_EQ(a, b) << "n=" << n << " i=" << i; };

template <class T>
auto within(T tolerance)
{
    // The difference is taken in double, which holds every int32 exactly; subtracting two int32
    // values of opposite sign could overflow.
    return [tolerance](auto a, auto b, int n, size_t i) {
        ASSERT_LE(std::abs(static_cast<double>(a) - static_cast<double>(b)), static_cast<double>(tolerance))
            << "n=" << n << " i=" << i;
    };
}

TEST(Converters, SimdIntegerConversionsAgreeWithTheScalarOnesOnEveryLength)
{
    compareOnEveryLength<float, int16_t>(
        [](const ConverterTable& t, const float* s, int16_t* d, int n) { t.FloatToInt16(s, d, n); },
        within(1));
    compareOnEveryLength<double, int16_t>(
        [](const ConverterTable& t, const double* s, int16_t* d, int n) { t.DoubleToInt16(s, d, n); },
        within(1));
    // Floats between 2^30 and 2^31 lie 128 apart, so 256 allows two float steps near full scale.
    // The double routines have precision to spare and must agree within 1.
    compareOnEveryLength<float, int32_t>(
        [](const ConverterTable& t, const float* s, int32_t* d, int n) { t.FloatToInt32(s, d, n); },
        within(256));
    compareOnEveryLength<double, int32_t>(
        [](const ConverterTable& t, const double* s, int32_t* d, int n) { t.DoubleToInt32(s, d, n); },
        within(1));
    // Up to 24 bits a sample fits a float's significand, so a difference of 1 is enough; only the
    // 32-bit float case needs the wider limit.
    for (int bits : {16, 18, 20, 24, 32}) {
        compareOnEveryLength<float, int32_t>([bits](const ConverterTable& t, const float* s, int32_t* d,
                                                    int n) { t.FloatToInt32Bits(s, d, bits, n); },
                                             within(bits == 32 ? 256 : 1));
        compareOnEveryLength<double, int32_t>([bits](const ConverterTable& t, const double* s, int32_t* d,
                                                     int n) { t.DoubleToInt32Bits(s, d, bits, n); },
                                              within(1));
    }
    // int24 bytes: compare the assembled samples.
    auto int24Samples = [](const ConverterTable& t, auto convert, const auto* s, int32_t* d, int n) {
        std::vector<uint8_t> bytes(static_cast<size_t>(3 * n));
        convert(t, s, bytes.data(), n);
        // The three bytes go into the top of a 32-bit word, and the signed shift back by 8 extends
        // the sign: 00 00 80 becomes 0x80000000 and then -8388608.
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<int32_t>(static_cast<uint32_t>(bytes[3 * i]) << 8 |
                                        static_cast<uint32_t>(bytes[3 * i + 1]) << 16 |
                                        static_cast<uint32_t>(bytes[3 * i + 2]) << 24) >>
                   8;
    };
    // Whole samples are compared because single bytes say little about distance: 0x00FFFF and
    // 0x010000 are one step apart yet differ in all three bytes.
    compareOnEveryLength<float, int32_t>(
        [&](const ConverterTable& t, const float* s, int32_t* d, int n) {
            int24Samples(
                t,
                [](const ConverterTable& tt, const float* a, uint8_t* b, int m) { tt.FloatToInt24(a, b, m); },
                s, d, n);
        },
        within(2));  // the SIMD routine keeps the upper three bytes (a floor) of x * 2^31
    compareOnEveryLength<double, int32_t>(
        [&](const ConverterTable& t, const double* s, int32_t* d, int n) {
            int24Samples(
                t,
                [](const ConverterTable& tt, const double* a, uint8_t* b, int m) {
                    tt.DoubleToInt24(a, b, m);
                },
                s, d, n);
        },
        within(2));
}

TEST(Converters, SimdConversionsToRealAgreeWithTheScalarOnesOnEveryLength)
{
    std::mt19937 rng(99);
    for (int n = 0; n <= 67; ++n) {
        std::vector<int32_t> ints(static_cast<size_t>(n));
        // Raw generator words cover the whole int32 range, negative values included. For widths
        // under 32 bits they also carry stray bits above the sample, which both tables have to
        // treat alike.
        for (auto& v : ints)
            v = static_cast<int32_t>(rng());
        std::vector<uint8_t> bytes(static_cast<size_t>(3 * n));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        std::vector<float> fa(ints.size()), fb(ints.size());
        std::vector<double> da(ints.size()), db(ints.size());
        auto same = [&](const char* what) {
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(fa[i], fb[i]) << what << " n=" << n << " i=" << i;
                ASSERT_EQ(da[i], db[i]) << what << " n=" << n << " i=" << i;
            }
        };
        scalar().Int24ToFloat(bytes.data(), fa.data(), n);
        simd().Int24ToFloat(bytes.data(), fb.data(), n);
        scalar().Int24ToDbl(bytes.data(), da.data(), n);
        simd().Int24ToDbl(bytes.data(), db.data(), n);
        same("int24");
        for (int bits : {16, 20, 24, 32}) {
            scalar().Int32BitsToFloat(ints.data(), fa.data(), bits, n);
            simd().Int32BitsToFloat(ints.data(), fb.data(), bits, n);
            same("bits");
        }
        // Slot 12's SIMD routine scales by 2^-31 in float: within a float rounding.
        scalar().Int32ToFloat(ints.data(), fa.data(), n);
        simd().Int32ToFloat(ints.data(), fb.data(), n);
        // Floats just below 1 are about 6e-8 apart, so 2e-7 leaves room for roughly three steps.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(fa[i], fb[i], 2e-7f) << n << " " << i;
    }
}

TEST(Converters, SimdBufferOperationsAgreeWithTheScalarOnesOnEveryLength)
{
    // Adapts an in-place routine to the two-buffer form that compareOnEveryLength calls. The input
    // is copied to the destination first and stays unchanged for the second table; member picks
    // the slot from whichever table is passed in.
    auto oneBuffer = [](auto member) {
        return [member](const ConverterTable& t, const auto* s, auto* d, int n) {
            std::copy(s, s + n, d);
            (t.*member)(d, n);
        };
    };
    compareOnEveryLength<float, float>(oneBuffer(&ConverterTable::SoftClipFloat), exact);
    compareOnEveryLength<double, double>(oneBuffer(&ConverterTable::SoftClipDouble), exact);
    compareOnEveryLength<float, float>(
        [](const ConverterTable& t, const float* s, float* d, int n) { t.SoftClipCopyFloat(s, d, n); },
        exact);
    compareOnEveryLength<double, double>(
        [](const ConverterTable& t, const double* s, double* d, int n) { t.SoftClipCopyDouble(s, d, n); },
        exact);

    // Zero and one are the factors a routine may handle by a shortcut, and -0.37 takes the general
    // path.
    for (float k : {0.0f, 1.0f, -0.37f}) {
        compareOnEveryLength<float, float>(
            [k](const ConverterTable& t, const float* s, float* d, int n) {
                // The five calls form a chain, each working on the previous one's output, so a
                // single exact check at the end covers them all. The fill gives both tables the
                // same starting values.
                std::fill(d, d + n, 0.25f);
                t.AddConstFloat(d, n, k);
                t.AddFloat(s, d, n);
                t.MultiplyFloat(s, d, n);
                t.MultiplyAddFloat(s, d, n, k);
                // Scaling by zero would wipe out the results of the four calls before it and hide
                // any difference, so 2 is used in its place.
                t.ScaleFloat(d, n, k == 0.0f ? 2.0f : k);
            },
            exact);
        compareOnEveryLength<float, float>(
            [k](const ConverterTable& t, const float* s, float* d, int n) { t.ScaleCopyFloat(s, d, n, k); },
            exact);
        compareOnEveryLength<float, float>([k](const ConverterTable& t, const float* s, float* d,
                                               int n) { t.AddConstCopyFloat(s, d, n, k); },
                                           exact);
        const double kd = k;
        compareOnEveryLength<double, double>(
            [kd](const ConverterTable& t, const double* s, double* d, int n) {
                std::fill(d, d + n, 0.25);
                t.AddConstDouble(d, n, kd);
                t.AddDouble(s, d, n);
                t.MultiplyDouble(s, d, n);
                t.MultiplyAddDouble(s, d, n, kd);
                t.ScaleDouble(d, n, kd == 0.0 ? 2.0 : kd);
            },
            exact);
        compareOnEveryLength<double, double>([kd](const ConverterTable& t, const double* s, double* d,
                                                  int n) { t.ScaleCopyDouble(s, d, n, kd); },
                                             exact);
        compareOnEveryLength<double, double>([kd](const ConverterTable& t, const double* s, double* d,
                                                  int n) { t.AddConstCopyDouble(s, d, n, kd); },
                                             exact);
    }

    std::mt19937 rng(7);
    for (int n = 0; n <= 67; ++n) {
        const auto f = randomSamples<float>(n, rng);
        const auto d = randomSamples<double>(n, rng);
        // The peak must match exactly, but RMS gets a tolerance, because a rounded sum depends on
        // the order in which the squares are added.
        EXPECT_EQ(scalar().PeakFloat(f.data(), n), simd().PeakFloat(f.data(), n)) << n;
        EXPECT_EQ(scalar().PeakDouble(d.data(), n), simd().PeakDouble(d.data(), n)) << n;
        EXPECT_NEAR(scalar().RmsFloat(f.data(), n), simd().RmsFloat(f.data(), n), 1e-5f) << n;
        EXPECT_NEAR(scalar().RmsDouble(d.data(), n), simd().RmsDouble(d.data(), n), 1e-12) << n;
    }
}

TEST(Converters, InstallingPutsTheSimdRoutinesIntoTheSharedTable)
{
    // The test relies on the shared table still holding the portable routines at this point. Slots
    // are compared as function pointers, which shows which routine is installed without running
    // it.
    EXPECT_EQ(g_converters.FloatToInt16, scalar().FloatToInt16);
    EXPECT_FALSE(SseInstalled());
    ASSERT_TRUE(InstallSseConverters());  // every x86-64 processor has SSE and SSE2
    EXPECT_TRUE(SseInstalled());
    EXPECT_EQ(g_converters.PeakFloat, simd().PeakFloat);
    // The SSE step alone brings in PeakFloat but leaves the 16-bit conversion portable; that slot
    // changes only with the SSE2 step.
    EXPECT_EQ(g_converters.FloatToInt16, scalar().FloatToInt16);
    ASSERT_TRUE(InstallSse2Converters());
    EXPECT_TRUE(Sse2Installed());
    EXPECT_EQ(g_converters.FloatToInt16, simd().FloatToInt16);
    // The gain ramp keeps its portable routine even after both steps, so a table with SIMD
    // installed is still a mixture.
    EXPECT_EQ(g_converters.GainRampFloat, scalar().GainRampFloat);
    // The table is global to the process, so the portable routines are put back for whatever test
    // runs next.
    g_converters = ScalarConverters();
}

}  // namespace
