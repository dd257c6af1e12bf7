// The ladders: at full resonance every ladder type oscillates at its cutoff and stays bounded; at
// no resonance each falls with its number of poles.
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The frequency of a steady oscillation from its upward zero crossings (interpolated).
double oscillationHz(const std::vector<float>& y, double rate)
{
    // -1 means no crossing yet. It can't clash with a real position, since an interpolated
    // crossing lies above 0.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t n = 1; n < y.size(); ++n)
        if (y[n - 1] < 0.0f && y[n] >= 0.0f) {
            // The straight line between the two samples gives the fraction: from -0.1 to 0.3 it is
            // -0.1 / -0.4 = 0.25 of a sample past n - 1. The divisor is below zero whenever the
            // condition above holds, so it can't be a division by zero.
            const double at = (n - 1) + y[n - 1] / (y[n - 1] - y[n]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // N crossings enclose N - 1 periods: 101 crossings spread over 4410 samples at 44100 Hz give
    // 100 * 44100 / 4410 = 1000 Hz. With fewer than two there is no period to measure, and the 0
    // returned fails the caller's ratio check.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

}  // namespace

TEST(FilterLadders, FullResonanceOscillatesAtTheCutoff)
{
    for (const int type : {0, 1, 2, 3, 99, 100, 101, 102})
        for (const double baseRate : {44100.0, 96000.0})
            for (const int subSamples : {1, 2})
                for (const double hz : {200.0, 1000.0, 5000.0})
                    for (const double var : {0.0, 1.0}) {
                        // Two sub-samples stand for a model run at twice the base rate, so the
                        // rates reach 192000 Hz.
                        const double rate = baseRate * subSamples;
                        SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(hz) +
                                     " Hz, rate " + std::to_string(rate) + ", var " + std::to_string(var));
                        std::unique_ptr<VellFilterBase> model = modelFor(knobsAt(type, hz, 1.0, var), rate);
                        std::vector<float> y(static_cast<size_t>(0.5 * rate), 0.0f);
                        // A single impulse starts the loop; the rest of the input is silence, so
                        // what sounds later is the filter's own oscillation.
                        y[0] = 0.1f;
                        model->process(y.data(), static_cast<int>(y.size()));
                        float peak = 0.0f;
                        for (const float v : y)
                            peak = std::max(peak, std::fabs(v));
                        // The bound covers the whole run, including the onset that the pitch
                        // measurement skips.
                        EXPECT_LE(peak, 4.0f);
                        // Only the second half is measured, after the onset: 0.25 s, or about 50
                        // periods at 200 Hz.
                        const std::vector<float> settled(y.begin() + static_cast<long>(y.size() / 2),
                                                         y.end());
                        float settledPeak = 0.0f;
                        for (const float v : settled)
                            settledPeak = std::max(settledPeak, std::fabs(v));
                        // Without this floor a dying ring could still pass the pitch check, as
                        // zero crossings ignore level.
                        EXPECT_GT(settledPeak, 0.01f);
                        EXPECT_NEAR(oscillationHz(settled, rate) / hz, 1.0, 0.02);
                    }
}

TEST(FilterLadders, NoResonanceFallsWithThePoleCount)
{
    const int poles[] = {1, 2, 3, 4};
    for (int type = 0; type <= 3; ++type) {
        const FilterSpectrum r = spectrumOf(knobsAt(type, 1000.0), 48000.0);
        // 10 kHz is a decade above the cutoff, where each pole takes off about 20 dB: type 2 has
        // three poles and should read near -60 dB.
        EXPECT_NEAR(r.dbAt(10000.0), -20.0 * poles[type], 6.0) << type;
        EXPECT_NEAR(r.dbAt(100.0), 0.0, 1.0) << type;
    }
    for (const int type : {99, 100, 101, 102})
        for (const double var : {0.0, 0.5}) {
            // Type 101 stays at Var 0 in both passes because its slope depends on Var: at 1 it
            // falls like two poles, as the end of this test checks.
            const FilterSpectrum r = spectrumOf(knobsAt(type, 1000.0, 0.0, type == 101 ? 0.0 : var), 48000.0);
            EXPECT_NEAR(r.dbAt(10000.0), -80.0, 6.0) << type;
            EXPECT_NEAR(r.dbAt(100.0), 0.0, 1.0) << type;
        }
    // The zero-delay ladder and the exponential low-pass with equal corners have four poles.
    for (const int type : {84, 105}) {
        const FilterSpectrum r = spectrumOf(knobsAt(type, 1000.0), 48000.0);
        EXPECT_NEAR(r.dbAt(10000.0), -80.0, 6.0) << type;
        EXPECT_NEAR(r.dbAt(100.0), 0.0, 1.0) << type;
    }
    // Its band-pass rises 6 dB per octave and falls at least as fast.
    const FilterSpectrum band = spectrumOf(knobsAt(106, 1000.0), 48000.0);
    EXPECT_NEAR(band.dbAt(100.0) - band.dbAt(50.0), 6.0, 1.0);
    // From 2 to 20 kHz is a decade, in which one pole falls about 20 dB; 15 leaves some margin.
    EXPECT_LT(band.dbAt(20000.0), band.dbAt(2000.0) - 15.0);
    const FilterSpectrum twoPoles = spectrumOf(knobsAt(101, 1000.0, 0.0, 1.0), 48000.0);
    EXPECT_NEAR(twoPoles.dbAt(10000.0), -40.0, 6.0);
}
