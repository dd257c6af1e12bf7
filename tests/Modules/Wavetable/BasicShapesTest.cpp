/*
 * Checks the basic shape tables in the frequency domain, first as rendered and then as played. The
 * first test compares a table's spectrum with the ideal harmonic series. The second reads the sub
 * oscillator's pyramids at a fixed pitch through OctavePyramidReader and compares the output's
 * bins with those of the stored table, so that errors of level choice or interpolation show up.
 */
#include "SpectrumProbe.h"

#include "source/DSP/Tables/OctavePyramidReader.h"
#include "source/Modules/Wavetable/BasicShapes.h"
#include "source/Modules/Wavetable/SubOscState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kShapeLength = SubOscState::kShapeLength;

TEST(BasicShapes, TablesHoldTheirSeriesAtPeakOne)
{
    for (int s = 0; s < int(BasicShape::Count); ++s) {
        const auto shape = BasicShape(s);
        std::vector<float> cycle(kShapeLength);
        // The last argument is the highest bin below half the table length.
        ASSERT_TRUE(renderBasicShape(shape, cycle.data(), kShapeLength, kShapeLength / 2 - 1));
        float peak = 0.0f;
        for (float v : cycle)
            peak = std::max(peak, std::fabs(v));
        EXPECT_FLOAT_EQ(peak, 1.0f) << s;
        const auto amplitudes = binAmplitudes(cycle.data(), kShapeLength);
        EXPECT_LT(amplitudes[0], 1e-6) << "no offset in shape " << s;
        // Harmonic ratios follow the ideal series (the peak scaling is common to all).
        const double scale = amplitudes[1] / basicShapeHarmonic(shape, 1);
        // Harmonic 1 sets the scale, so the comparison starts at 2. Where the series gives 0, the
        // bin itself must stay below 2e-5.
        for (int k = 2; k < 40; ++k)
            ASSERT_NEAR(amplitudes[size_t(k)], basicShapeHarmonic(shape, k) * scale, 2e-5)
                << "shape " << s << " harmonic " << k;
    }
    std::vector<float> cycle(16);
    // Refused for its length, 12, which is not a power of two; the next call has a good length but
    // no real shape.
    EXPECT_FALSE(renderBasicShape(BasicShape::Saw, cycle.data(), 12, 5));
    EXPECT_FALSE(renderBasicShape(BasicShape::Count, cycle.data(), 16, 5));
}

// Plays each sub shape at about 2 kHz at 48 kHz through its pyramid: below 15 kHz the designed
// harmonics come out within 0.5 dB and nothing else reaches -90 dB.
TEST(SubOscShapes, ReadAtTwoKilohertzHoldOnlyTheirHarmonics)
{
    SubOscState state(4);
    // A whole number of cycles per block puts harmonic k exactly on bin 341 * k, with no leakage
    // into its neighbours. As 341 is odd, folded harmonics miss those bins: harmonic 17, at bin
    // 5797, would fold to 2395, beside harmonic 7 at 2387.
    constexpr int kBlock = 8192;
    constexpr int kCycles = 341;  // 341 cycles in the block: 1,998 Hz at 48 kHz
    constexpr double kRate = 48000.0;
    const double frequency = kRate * kCycles / kBlock;
    // 341 / 8192 is exact in a float, so the phase adds up without drift over the block.
    const float step = float(frequency / kRate);
    for (int s = 0; s < SubOscState::kNumShapes; ++s) {
        OctavePyramidReader reader;
        reader.attach(&state.shapePyramid(s));
        // The level depends on the step, so it is chosen before the first read.
        reader.selectLevel(step);
        std::vector<float> out(kBlock);
        double phase = 0.0;
        for (int i = 0; i < kBlock; ++i) {
            out[size_t(i)] = reader.advance(phase, step);
            phase += double(step);
            phase -= std::floor(phase);
        }
        const auto designed = binAmplitudes(state.shapeTable(s), kShapeLength);
        const auto played = binAmplitudes(out.data(), kBlock);
        for (int bin = 1; bin * kRate / kBlock < 15000.0; ++bin) {
            if (bin % kCycles == 0) {
                const int k = bin / kCycles;
                // Below -80 dB a level in decibels says little, so such bins are not compared.
                if (designed[size_t(k)] < 1e-4)
                    continue;  // a harmonic the shape does not have
                // The table holds one cycle, so its bin k is harmonic k; in the played block the
                // same harmonic lies at bin 341 * k.
                EXPECT_NEAR(decibels(played[size_t(bin)]), decibels(designed[size_t(k)]), 0.5)
                    << "shape " << s << " harmonic " << k;
            } else {
                ASSERT_LT(decibels(played[size_t(bin)]), -90.0)
                    << "shape " << s << " at " << bin * kRate / kBlock << " Hz";
            }
        }
    }
}

}  // namespace
