/*
 * Checks the construction of octave pyramids, in which each level holds half the samples of the
 * one before, from both periodic frames and one-shot material. Periodic levels are compared with
 * the partials that should remain and have pads that wrap round; one-shot levels go through a
 * 113-tap half-band filter, whose taps and response are checked first, and have longer pads that
 * the filter's tail runs into. A builder supplies the working buffers and the pyramid holds the
 * result, so both can be reused from build to build. The remaining tests cover that reuse, empty
 * and refused input, and builders running on several threads.
 */
#include "source/DSP/Tables/OctavePyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The taps are symmetric about tap 56, so the response is a plain sum of cosines with no imaginary
// part. The frequency is in cycles per input sample, 0.5 being the highest.
double filterGain(double f)
{
    const auto& taps = oneShotPyramidFilter();
    double sum = 0.0;
    for (int m = 0; m < 113; ++m)
        sum += taps[m] * std::cos(2.0 * kPi * f * (m - 56));
    return sum;
}

// The gain can be negative in the stopband, so its magnitude is taken before the logarithm.
double dB(double g)
{
    return 20.0 * std::log10(std::abs(g));
}

TEST(OneShotPyramidFilter, TapsAndResponseMeetTheirFigures)
{
    const auto& f = oneShotPyramidFilter();
    const std::pair<int, float> listed[] = {
        {56, 0.48660585f}, {55, 0.31764889f}, {54, 0.01331982f}, {53, -0.10413300f}, {0, -0.0000106983f}};
    for (auto [tap, value] : listed) {
        // Each listed tap is checked together with its mirror image; tap 56 is its own mirror.
        EXPECT_FLOAT_EQ(f[tap], value) << tap;
        EXPECT_FLOAT_EQ(f[112 - tap], value) << tap;
    }
    for (int m = 0; m < 113; ++m)
        EXPECT_EQ(f[m], f[112 - m]) << m;
    double sum = 0.0;
    for (float t : f)
        sum += t;
    // The sum of the taps is the gain at frequency 0. It is slightly above 1, and the rebuild test
    // further down counts on this figure for constant one-shot input.
    EXPECT_NEAR(sum, 1.0009006, 1e-6);

    for (double fr = 0.0; fr <= 0.22; fr += 0.001)
        EXPECT_NEAR(filterGain(fr), 1.0, 0.001) << fr;
    // Halving the rate folds everything above 0.25 back into the band, so the response has to drop
    // steeply around that point.
    EXPECT_NEAR(dB(filterGain(0.24)), -3.8, 0.1);
    EXPECT_NEAR(dB(filterGain(0.25)), -14.0, 0.2);
    EXPECT_LE(dB(filterGain(0.27)), -74.0);
    // An ASSERT stops at the first miss instead of reporting up to about 1100 frequencies.
    for (double fr = 0.28; fr <= 0.5; fr += 0.0002)
        ASSERT_LE(dB(filterGain(fr)), -130.0) << fr;
}

// A frame made of cosines at the given bins (with phases), evaluated at any position.
struct Partials
{
    std::vector<std::pair<int, double>> bins;  // bin, phase
    // The position is in samples of an n-sample frame and may be fractional. Partials above maxBin
    // are left out, which models what a level keeps, and the amplitudes vary with the bin: bin 17
    // gets 1 / (1 + 2).
    double at(double position, int n, int maxBin) const
    {
        double v = 0.25;  // DC
        for (auto [bin, phase] : bins)
            if (bin <= maxBin)
                v += std::cos(2.0 * kPi * bin * position / n + phase) / (1 + bin % 5);
        return v;
    }
};

TEST(OctavePyramid, PeriodicFrameKeepsEachLevelsBandAndWrapsItsPads)
{
    const int n = 2048;
    // The bins sit around the levels' limits: 256 is the top bin of level 2, which has 512
    // samples, while 700 and 1023 are gone from level 1, which keeps bins up to 512.
    const Partials partials{
        {{1, 0.3}, {3, 1.0}, {17, 2.0}, {100, 0.5}, {255, 1.5}, {256, 0.1}, {700, 2.5}, {1023, 0.7}}};
    std::vector<float> frame(n);
    for (int t = 0; t < n; ++t)
        frame[t] = float(partials.at(t, n, n));

    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, n, frame.data(), true, 1.0f));
    EXPECT_EQ(pyramid.pad, 8);
    for (int i = 0; i < OctavePyramid::kLevels; ++i) {
        SCOPED_TRACE(i);
        const int length = n >> i;
        ASSERT_EQ(pyramid.length(i), length);
        ASSERT_EQ(int(pyramid.levels[i].size()), length + 16);
        // Level i keeps bins 0 .. n >> (i + 1); the top bin's sine part vanishes at its positions.
        const int keep = n >> (i + 1);
        // Level 0 is the input itself and is compared bit for bit in the gain test.
        if (i > 0) {
            for (int q = 0; q < length; ++q)
                ASSERT_NEAR(pyramid.data(i)[q], partials.at(double(q) * (1 << i), n, keep), 2e-5)
                    << "q=" << q;
        }
        // The remainder of a negative number is negative in C++, hence the added length. Levels
        // shorter than the pad wrap several times: with length 2, q = 3 gives -1 + 2 = 1, the last
        // sample.
        for (int q = 1; q <= 8; ++q) {
            EXPECT_EQ(pyramid.data(i)[-q], pyramid.data(i)[((-q % length) + length) % length]);
            EXPECT_EQ(pyramid.data(i)[length - 1 + q], pyramid.data(i)[(q - 1) % length]);
        }
    }
    // The last level is the frame's DC, repeated through its pads.
    for (float v : pyramid.levels[11])
        EXPECT_NEAR(v, 0.25, 1e-6);
}

TEST(OctavePyramid, GainOneCopiesBitForBitAndOtherGainsScale)
{
    std::vector<float> input = {0.1f, -0.7f, 0.123456789f, 1e-30f, -3.5f, 0.0f, 2.0f, 0.3333333f};
    OctavePyramidBuilder builder;
    for (bool periodic : {true, false}) {
        OctavePyramid pyramid;
        ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 8, input.data(), periodic, 1.0f));
        // memcmp compares the stored bits, so at gain 1 even a change that leaves two floats
        // equal, such as the sign of a zero, would be caught.
        EXPECT_EQ(std::memcmp(pyramid.data(0), input.data(), sizeof(float) * 8), 0);
        ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 8, input.data(), periodic, 0.5f));
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(pyramid.data(0)[k], input[k] * 0.5f);
    }
}

TEST(OctavePyramid, RebuildingWithTheSameLengthKeepsTheArrays)
{
    OctavePyramidBuilder builder;
    std::vector<float> a(2048, 0.5f), b(2048, -0.25f);
    for (bool periodic : {true, false}) {
        OctavePyramid pyramid;
        ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 2048, a.data(), periodic, 1.0f));
        // The addresses are noted after the first build, which allocates the arrays; the second
        // build has to write into the same ones.
        std::vector<const float*> before;
        for (auto& level : pyramid.levels)
            before.push_back(level.data());
        ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 2048, b.data(), periodic, 1.0f));
        for (int i = 0; i < OctavePyramid::kLevels; ++i)
            EXPECT_EQ(pyramid.levels[i].data(), before[i]) << i;
        // Sample 512 is the middle of level 1, far from the ends where the filter would take in
        // the silence beyond the material. A periodic level keeps the constant as it is, while a
        // one-shot level multiplies it by the filter's gain at frequency 0, giving about
        // -0.250225.
        EXPECT_NEAR(pyramid.data(1)[512], periodic ? -0.25f : -0.25f * 1.0009006f, 1e-6);
    }
}

TEST(OctavePyramid, EmptyAndUnsupportedInputsLeaveAnEmptyPyramid)
{
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    std::vector<float> input(1000, 1.0f);
    // Filling the pyramid first shows that the empty build really clears it. Length 0 counts as
    // success, and the null input is accepted with it.
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 1000, input.data(), false, 1.0f));
    EXPECT_TRUE(buildOctavePyramid(builder, pyramid, 0, nullptr, false, 1.0f));
    EXPECT_TRUE(pyramid.empty());
    for (auto& level : pyramid.levels)
        EXPECT_TRUE(level.empty());

    // Periodic material must have a power-of-two length.
    EXPECT_FALSE(buildOctavePyramid(builder, pyramid, 1000, input.data(), true, 1.0f));
    EXPECT_TRUE(pyramid.empty());

    // The smallest periodic frames: every level holds the DC.
    const float two[2] = {1.0f, 3.0f};
    // The mean of 1 and 3 is 2, which each level from 1 up holds.
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 2, two, true, 1.0f));
    for (int i = 1; i < OctavePyramid::kLevels; ++i)
        EXPECT_NEAR(pyramid.data(i)[0], 2.0f, 1e-6) << i;
    // With length 1 just the first value is used, and every level still has one sample.
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 1, two, true, 1.0f));
    for (int i = 0; i < OctavePyramid::kLevels; ++i)
        EXPECT_EQ(pyramid.data(i)[0], 1.0f) << i;
}

// Switching the same material between one-shot and periodic lays the levels out for the new pad.
TEST(OctavePyramid, ChangingTheKindOfMaterialChangesThePad)
{
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    std::vector<float> input(256, 1.0f);
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 256, input.data(), true, 1.0f));
    // The length is the same as before, so the change of pad alone has to force a new layout:
    // level 1 goes from 128 + 2 * 8 to 128 + 2 * 112 samples.
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 256, input.data(), false, 1.0f));
    EXPECT_EQ(pyramid.pad, 112);
    EXPECT_EQ(pyramid.levels[1].size(), 128u + 224u);
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 256, input.data(), true, 1.0f));
    EXPECT_EQ(pyramid.pad, 8);
    EXPECT_EQ(pyramid.levels[1].size(), 128u + 16u);
}

TEST(OctavePyramid, OneShotLevelsAreFilteredAndDecimated)
{
    const int n = 4000;
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    // A tone at 0.1 of the input rate passes to level 1; one at 0.3 is removed.
    for (auto [f, passes] : {std::pair{0.1, true}, std::pair{0.3, false}}) {
        // Left in, the tone at 0.3 would sit at 0.6 of level 1's rate and fold back to 0.4.
        std::vector<float> input(n);
        for (int t = 0; t < n; ++t)
            input[t] = float(std::sin(2.0 * kPi * f * t));
        ASSERT_TRUE(buildOctavePyramid(builder, pyramid, n, input.data(), false, 1.0f));
        EXPECT_EQ(pyramid.pad, 112);
        // Lengths round up, so a partial last step still gets a sample: level 6 has 63 samples for
        // 4000 / 64 = 62.5.
        for (int i = 0; i < OctavePyramid::kLevels; ++i)
            EXPECT_EQ(pyramid.length(i), (n + (1 << i) - 1) >> i);
        // Away from the ends, level 1 sample q stands for input position 2q.
        for (int q = 100; q < 1900; ++q) {
            double want = passes ? std::sin(2.0 * kPi * f * 2 * q) : 0.0;
            // The passing tone may be off by the filter's passband error of up to 0.001, which the
            // wider tolerance allows for.
            ASSERT_NEAR(pyramid.data(1)[q], want, passes ? 0.0012 : 1e-5) << "q=" << q;
        }
        // The filter's tail reaches 28 samples into each pad; the rest of the pads stay zero.
        EXPECT_NE(pyramid.data(1)[-1], 0.0f);
        // The filter reaches 56 input samples to either side of its centre, which is 28 samples at
        // half the rate, so sample -29 and those before it see no input at all.
        for (int q = 29; q <= 112; ++q)
            EXPECT_EQ(pyramid.data(1)[-q], 0.0f);
    }
}

// Builders own their buffers: builds on different threads give the same pyramids as one thread.
TEST(OctavePyramid, BuildersOnDifferentThreadsDoNotInterfere)
{
    const int n = 2048;
    std::vector<std::vector<float>> frames(4, std::vector<float>(n));
    for (int f = 0; f < 4; ++f)
        for (int t = 0; t < n; ++t)
            frames[f][t] = float(std::sin(2.0 * kPi * (f + 1) * 37 * t / n + f));
    // The expected pyramids come from one builder used four times in a row, so leftovers from an
    // earlier build would show here too.
    std::vector<OctavePyramid> expected(4);
    OctavePyramidBuilder reference;
    for (int f = 0; f < 4; ++f)
        buildOctavePyramid(reference, expected[f], n, frames[f].data(), true, 1.0f);

    // Each thread writes to its own counter and the expected pyramids are just read, so no lock is
    // needed.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int f = 0; f < 4; ++f) {
        threads.emplace_back([&, f] {
            OctavePyramidBuilder builder;
            OctavePyramid pyramid;
            for (int round = 0; round < 30; ++round) {
                buildOctavePyramid(builder, pyramid, n, frames[f].data(), true, 1.0f);
                for (int i = 0; i < OctavePyramid::kLevels; ++i)
                    if (pyramid.levels[i] != expected[f].levels[i])
                        ++mismatches[f];
            }
        });
    }
    // The joins come before the counters are read, so every thread's writes are finished and
    // visible.
    for (auto& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

}  // namespace
