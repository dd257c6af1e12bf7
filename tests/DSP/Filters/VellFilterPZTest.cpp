// The pole-zero model: corners give exactly their set's coefficients, the computed response
// matches the spectrum of the impulse response, the response's edge cases, and stability with
// extreme sets at any rate.
#include "source/DSP/Filters/VellFilterPZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gain falls in 0.3 to 1, Q in 0 to 1 and frequencies between the floor and 1: with a floor of
// 0.15, a draw of 0.5 gives 0.575. The order of the draws is part of the test data, since one more
// draw would change every later set from the same seed.
VellFilterPZData randomSet(std::mt19937& random, float lowestFrequency = 0.0f)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> type(0, VellFilterPZData::kNumSectionTypes - 1);
    VellFilterPZData set;
    set.gain = 0.3f + 0.7f * unit(random);
    for (int i = 0; i < VellFilterPZData::kNumSections; ++i) {
        set.fz[i] = lowestFrequency + (1.0f - lowestFrequency) * unit(random);
        set.fp[i] = lowestFrequency + (1.0f - lowestFrequency) * unit(random);
        set.qz[i] = unit(random);
        set.qp[i] = unit(random);
        set.types[i] = type(random);
    }
    return set;
}

FilterSettings knobs(double x, double y, double cutoff = 0.5, double resonance = 0.5)
{
    FilterSettings s;
    s.type = 103;
    s.cutoff = cutoff;
    s.resonance = resonance;
    s.x = x;
    s.y = y;
    return s;
}

// Compares without tolerance, because a corner must reproduce its set's coefficients bit for bit
// and not just closely.
void expectSameCoefficients(const VellFilterPZ& a, const VellFilterPZ& b)
{
    EXPECT_EQ(a.gain(), b.gain());
    for (int i = 0; i < VellFilterPZ::kSections; ++i) {
        EXPECT_EQ(a.section(i).p1, b.section(i).p1) << i;
        EXPECT_EQ(a.section(i).p2, b.section(i).p2) << i;
        EXPECT_EQ(a.section(i).z1, b.section(i).z1) << i;
        EXPECT_EQ(a.section(i).z2, b.section(i).z2) << i;
    }
}

}  // namespace

TEST(VellFilterPZ, CornersGiveTheirSetsCoefficientsExactly)
{
    std::mt19937 random(3);
    VellFilterPZData sets[4];
    for (auto& set : sets)
        set = randomSet(random);
    VellFilterPZ blended;
    blended.setSampleRate(80000.0f);
    blended.attachPZSets(sets);
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE("corner " + std::to_string(corner));
        // The low bit of the corner is x and the high bit is y: corners 0 to 3 are (0, 0), (1, 0),
        // (0, 1) and (1, 1), in the order of the sets.
        blended.setCoefficients(knobs(corner % 2, corner / 2));
        VellFilterPZ alone;
        alone.setSampleRate(80000.0f);
        // With the same set in all four slots, the position should not matter. The knobs below sit
        // off the corners on purpose, so blending four equal values must not add rounding either.
        for (int k = 0; k < 4; ++k)
            alone.attachSource(&sets[corner], k);
        alone.setCoefficients(knobs(0.3, 0.8));
        expectSameCoefficients(blended, alone);
    }
    // Between the corners the coefficients move.
    const VellFilterPZ::Section atA = (blended.setCoefficients(knobs(0, 0)), blended.section(0));
    // atA is a copy of section 0 at corner 0, so it keeps its values when the coefficients change
    // here.
    blended.setCoefficients(knobs(0.2, 0.1));
    EXPECT_NE(blended.section(0).p1, atA.p1);
}

// The response computed from the coefficients equals the spectrum of the model's impulse response
// within 0.1 dB from 20 Hz to 20 kHz wherever it is above -40 dB.
TEST(VellFilterPZ, ResponseMatchesTheImpulseResponse)
{
    constexpr double kRate = 80000.0;
    // 131,072 samples, about 1.6 seconds at this rate, to let the impulse response die away.
    constexpr int kLength = 1 << 17;
    std::mt19937 random(21);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        VellFilterPZData sets[4];
        // The floor of 0.15 keeps out the lowest pole frequencies, which can ring longest.
        for (auto& set : sets)
            set = randomSet(random, 0.15f);
        VellFilterPZ model;
        model.setSampleRate(static_cast<float>(kRate));
        model.attachPZSets(sets);
        // The trials run from x 0, y 1, cutoff 0.4, resonance 0.3 to x 0.37, y 0, cutoff 0.6,
        // resonance 0.7.
        model.setCoefficients(
            knobs(0.37 * trial / 5.0, 1.0 - 0.2 * trial, 0.4 + 0.04 * trial, 0.3 + 0.08 * trial));
        model.reset();
        std::vector<float> impulse(kLength, 0.0f);
        const float height = 1.0e-3f;
        impulse[0] = height;
        model.process(impulse.data(), kLength);
        // A tail still ringing here would be cut off and falsify the sums below, so the trial
        // stops instead of comparing.
        ASSERT_LT(std::fabs(impulse[kLength - 1]), 1.0e-7f * height);
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.09) {
            // The response is in units of 40 dB, so the -40 dB limit is a value of -1.
            const double expectedDb = 40.0 * model.getResponse(hz, false);
            if (expectedDb < -40.0)
                continue;
            // One Fourier sum at a single frequency: turn rotates by a fixed angle per sample,
            // which saves a sine and cosine for each of them.
            const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / kRate);
            std::complex<double> turn(1.0, 0.0), sum(0.0, 0.0);
            for (int n = 0; n < kLength; ++n) {
                sum += static_cast<double>(impulse[n]) * turn;
                turn *= step;
            }
            EXPECT_NEAR(20.0 * std::log10(std::abs(sum) / height), expectedDb, 0.1) << hz << " Hz";
        }
    }
}

TEST(VellFilterPZ, ResponseEdgeCases)
{
    VellFilterPZ model;
    model.setSampleRate(80000.0f);
    VellFilterPZData set;  // every section Bypass: all coefficients 0
    set.gain = 0.8f;
    // The model keeps the pointers and reads the set again at setCoefficients, so the set must
    // outlive its use, and the later change of gain needs no new attach.
    for (int k = 0; k < 4; ++k)
        model.attachSource(&set, k);
    model.setCoefficients(knobs(0, 0));
    const double g = model.gain();
    // The gain is 4 * 0.8 * 0.8 = 2.56, and a set gain of 0.5 would give 1. With all coefficients
    // 0 the curve is flat at 0.25 * log10(2.56 * 2.56), about 0.204 or 8.2 dB.
    EXPECT_FLOAT_EQ(static_cast<float>(g), 4.0f * 0.8f * 0.8f);
    const float ratio = static_cast<float>(std::pow(2500.0, 1.0 / 600.0));
    float f = 8.0f;
    std::vector<double> curve;
    for (int i = 0; i < 600; ++i, f *= ratio)
        curve.push_back(model.getResponse(f, false));
    // The loop leaves f one step past the last point, hence the division. The last point lies one
    // step below 20 kHz, and 599 float multiplications may not drift from it by more than 1 in
    // 10,000.
    EXPECT_NEAR(f / ratio / (8.0 * std::pow(2500.0, 599.0 / 600.0)), 1.0, 1.0e-4);
    for (const double v : curve)
        EXPECT_DOUBLE_EQ(v, 0.25 * std::log10(g * g));
    // Without poles or zeros the phase is 0 everywhere, including 0 Hz, half the rate (40,000) and
    // beyond.
    for (const double hz : {0.0, 8.0, 1000.0, 39999.0, 40000.0, 90000.0})
        EXPECT_EQ(model.getResponse(hz, true), 0.0) << hz;

    set.gain = 0.0f;
    model.setCoefficients(knobs(0, 0));
    // Zero gain has no finite logarithm, so the response stops at a floor of -1.5, which is -60
    // dB.
    for (const double hz : {8.0, 1000.0, 19000.0})
        EXPECT_EQ(model.getResponse(hz, false), -1.5) << hz;
}

// Sections of every type at the ends of the frequency and Q ranges, at the corners and between
// them, at any rate: poles inside the unit circle, finite responses (also at 0 Hz and above half
// the rate) and finite output.
TEST(VellFilterPZ, ExtremeSetsStayStableAndFinite)
{
    VellFilterPZData sets[4];
    for (int k = 0; k < 4; ++k) {
        sets[k].gain = k == 3 ? 1.0f : 0.5f;
        // Frequency alternates with each section and Q with each pair, so four sections in a row
        // cover all four combinations of the extremes. Adding k flips both between neighbouring
        // sets and shifts the types, so blends cross the full range and mix unlike types.
        for (int i = 0; i < VellFilterPZData::kNumSections; ++i) {
            sets[k].types[i] = (i + k) % VellFilterPZData::kNumSectionTypes;
            sets[k].fp[i] = sets[k].fz[i] = (i + k) % 2 == 0 ? 0.0f : 1.0f;
            sets[k].qp[i] = sets[k].qz[i] = (i / 2 + k) % 2 == 0 ? 0.0f : 1.0f;
        }
    }
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const float rate : {8000.0f, 44100.0f, 192000.0f})
        for (const double x : {0.0, 0.5, 1.0})
            for (const double cutoff : {0.0, 0.5, 1.06875})
                for (const double resonance : {0.0, 1.0}) {
                    VellFilterPZ model;
                    model.setSampleRate(rate);
                    model.attachPZSets(sets);
                    // Since y is 1 - x, the positions run from corner 2 through the centre to
                    // corner 1.
                    model.setCoefficients(knobs(x, 1.0 - x, cutoff, resonance));
                    for (int i = 0; i < VellFilterPZ::kSections; ++i) {
                        const VellFilterPZ::Section& s = model.section(i);
                        // For a complex pole pair the root of p2 is its radius, which must stay
                        // below 1 for the ringing to decay.
                        EXPECT_LT(std::sqrt(std::fabs(s.p2)), 1.0f);
                        EXPECT_TRUE(std::isfinite(s.z1) && std::isfinite(s.z2));
                    }
                    for (const double hz : {0.0, 20.0, 0.5 * rate, 0.7 * rate})
                        for (const bool phase : {false, true})
                            EXPECT_TRUE(std::isfinite(model.getResponse(hz, phase))) << hz;
                    std::vector<float> block(4096);
                    for (float& v : block)
                        v = noise(random);
                    model.process(block.data(), static_cast<int>(block.size()));
                    // Stops at the first bad sample, as a diverging filter would spoil the rest of
                    // the block too.
                    for (const float v : block)
                        ASSERT_TRUE(std::isfinite(v));
                }
}
