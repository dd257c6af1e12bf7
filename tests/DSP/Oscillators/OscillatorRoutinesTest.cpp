// The small routines of the oscillators: pyramid read, tone filter, coarse pitch, the warp modes'
// amounts, phase functions and shaper, and the mode tables of the cross-modulation.
#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/DSP/Oscillators/WarpModes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace warp;

// The partial at 300 cycles gives the levels something to differ in. With the fundamental alone
// they could hold nearly the same wave, and a wrong fade would go unnoticed.
TEST(OscillatorRoutines, PyramidReadCrossFadesBetweenLevelsAndFullFadeIsTheOtherLevel)
{
    std::vector<float> frame(2048);
    for (int t = 0; t < 2048; ++t)
        frame[size_t(t)] =
            float(std::sin(2.0 * M_PI * t / 2048) + 0.5 * std::sin(2.0 * M_PI * 300 * t / 2048));
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    ASSERT_TRUE(buildOctavePyramid(builder, pyramid, 2048, frame.data(), true, 1.0f));
    OctavePyramidReader low, high, fading;
    low.attach(&pyramid);
    low.selectLevel(1.0f / 2048.0f);
    high.attach(&pyramid);
    high.selectLevel(0.1f);
    // If both readers had picked the same level, the comparisons below would hold whatever the
    // fade did.
    ASSERT_NE(low.level, high.level);
    // A reader that just moved from the low level to the high one, its fade at full length.
    fading = high;
    // A fade needs the level it is leaving, which the reader keeps as this base and scale beside
    // its current ones.
    fading.previousBase = low.base;
    fading.previousScale = low.scale;
    for (double phase : {0.0, 0.13, 0.5, 0.77}) {
        // The count is the weight still on the previous level: 0 reads the current level alone,
        // the full length the previous one alone, and half the length their mean.
        fading.crossfade = 0;
        EXPECT_EQ(readOctavePyramid(fading, phase), readOctavePyramid(high, phase));
        fading.crossfade = OctavePyramidReader::kCrossfadeLength;
        EXPECT_NEAR(readOctavePyramid(fading, phase), readOctavePyramid(low, phase), 1e-6f) << phase;
        fading.crossfade = OctavePyramidReader::kCrossfadeLength / 2;
        EXPECT_NEAR(readOctavePyramid(fading, phase),
                    0.5f * (readOctavePyramid(low, phase) + readOctavePyramid(high, phase)), 1e-6f);
    }
    // Reading leaves the fade where it was.
    EXPECT_EQ(fading.crossfade, OctavePyramidReader::kCrossfadeLength / 2);
}

// A new filter for each call starts from cleared state, so two responses differ only through mode,
// cutoff and shape.
std::vector<float> impulseResponse(int mode, float cutoff, float shape)
{
    OscToneFilter f;
    f.changeMode(mode);
    std::vector<float> out(64);
    for (int i = 0; i < 64; ++i)
        out[size_t(i)] = f.process(i == 0 ? 1.0f : 0.0f, cutoff, shape);
    return out;
}

// Shape picks one of four configurations, with edges at 0.25, 0.5 and 0.75. Each edge belongs to
// the band above it, and within a band the shape changes nothing, so the responses can be compared
// exactly. std::nextafter gives the largest float below the edge.
TEST(OscillatorRoutines, ToneFilterShapeEdgesSelectTheHigherConfiguration)
{
    for (int mode : {0, 1}) {
        for (float edge : {0.25f, 0.5f, 0.75f}) {
            const auto atEdge = impulseResponse(mode, 0.4f, edge);
            const auto inside = impulseResponse(mode, 0.4f, edge + 0.1f);
            const auto below = impulseResponse(mode, 0.4f, std::nextafter(edge, 0.0f));
            EXPECT_EQ(atEdge, inside) << mode << " " << edge;
            EXPECT_NE(atEdge, below) << mode << " " << edge;
        }
    }
}

TEST(OscillatorRoutines, ToneFilterLowPassesLowsAndHighPassesHighs)
{
    // One value from each of the four shape bands.
    for (float shape : {0.0f, 0.3f, 0.6f, 0.9f}) {
        OscToneFilter low, high;
        low.changeMode(0);
        high.changeMode(1);
        double lowDc = 0, highDc = 0, lowNyquist = 0;
        for (int i = 0; i < 4000; ++i) {
            const float l = low.process(1.0f, 0.3f, shape);
            const float h = high.process(1.0f, 0.3f, shape);
            // The first 3000 samples are left out so that the filter has settled; the sums then
            // cover 1000 samples, which is the divisor below.
            if (i >= 3000) {
                lowDc += l;
                highDc += h;
            }
        }
        OscToneFilter lowAlt;
        lowAlt.changeMode(0);
        for (int i = 0; i < 4000; ++i) {
            // A sign change on each sample is the highest frequency the rate can carry, so a
            // low-pass should nearly remove it. The largest magnitude is taken because the output
            // alternates as well.
            const float y = lowAlt.process((i & 1) ? 1.0f : -1.0f, 0.3f, shape);
            if (i >= 3000)
                lowNyquist = std::max(lowNyquist, double(std::fabs(y)));
        }
        EXPECT_NEAR(lowDc / 1000.0, 1.0, 1e-3) << shape;
        EXPECT_NEAR(highDc / 1000.0, 0.0, 1e-3) << shape;
        EXPECT_LT(lowNyquist, 0.01) << shape;
    }
}

TEST(OscillatorRoutines, CoarsePitchWithoutAndWithAScale)
{
    struct Case
    {
        double a;
        double semitones;
    };
    for (const Case& c : {Case{0.0, -12.0}, Case{0.5, 0.0}, Case{1.0, 12.0}, Case{0.25, -6.0}}) {
        // Starts at a value the function should not return, so the check for -1 proves that step
        // was written.
        int32_t step = 99;
        // Without a scale, a covers an octave either way as 24 * a - 12: 0.25 gives -6.
        EXPECT_EQ(coarsePitchOffset(c.a, 60, 0.0, nullptr, step), c.semitones) << c.a;
        EXPECT_EQ(step, -1);
    }
    // A 5-step scale of 12 semitones: notes m sound at m + offsets[m].
    OscStepScale scale;
    scale.enabled = true;
    scale.steps = 5;
    scale.period = 12.0;
    for (int m = 0; m < 128; ++m)
        scale.offsets[size_t(m)] = 0.25 * (m % 5);
    int32_t step = 0;
    // A scale of 5 steps offers 11 choices, -5 to +5. The knob's middle falls in the sixth, which
    // is no shift at all and reports step -1.
    EXPECT_EQ(coarsePitchOffset(0.5, 60, 0.0, &scale, step), 0.0);  // the middle step is the note
    EXPECT_EQ(step, -1);
    // One step up from note 60: note 61 at 61 + 0.25.
    const double up = coarsePitchOffset(6.0 / 11.0 + 1e-9, 60, 0.0, &scale, step);
    // The choice of +1 begins at 6/11; the added 1e-9 keeps rounding from falling back to the one
    // before. Note 61 sounds at 61.25, which is 1.25 above 60.
    EXPECT_EQ(step, 61);
    EXPECT_DOUBLE_EQ(up, 1.25);
    // Steps that leave 0..127 wrap by whole periods.
    const double wrapped = coarsePitchOffset(1.0, 125, 0.5, &scale, step);
    EXPECT_EQ(step, 125);
    // Five steps up from 125 would be 130, past the last note, so it drops one period of 5 steps
    // to 125 and gets 12 semitones back. The played pitch is 125.5, which leaves 11.5.
    EXPECT_DOUBLE_EQ(wrapped, 125 + 0.0 - 125.5 + 12.0);
}

TEST(WarpModes, WorkingAmounts)
{
    struct Case
    {
        int mode;
        float x;
        float amount;
    };
    // The knob value is not always used as it stands. The two bends mirror each other about 0.5,
    // quantize runs backwards, kDLM keeps a floor of 0.05, and 0.5 becomes 0.0625 for kFM_OSC and
    // kPD_FILT2, as a fourth power would give.
    const Case cases[] = {{kBendPos, 1.0f, 0.1f},   {kBendNeg, 1.0f, 0.9f},     {kASYMPosNeg, 0.5f, 0.5f},
                          {kPWM, 0.25f, 0.75f},     {kFlip, 0.5f, 1.0f},        {kDLM, 0.0f, 0.05f},
                          {kQuantize, 0.0f, 1.0f},  {kQuantize, 1.0f, 0.0f},    {kDistDiode2, 1.0f, 1.0f},
                          {kFM_OSC, 0.5f, 0.0625f}, {kPD_FILT2, 0.5f, 0.0625f}, {kSelfPD, 0.5f, 0.15f},
                          {kAM_OSC, 0.5f, 0.5f},    {kDistTube, 0.3f, 0.3f}};
    for (const Case& c : cases)
        EXPECT_NEAR(warpModeAmount(c.x, c.mode), c.amount, 1e-6f) << c.mode;
}

TEST(WarpModes, BendIdentities)
{
    for (int mode : {kBendPos, kBendNeg, kBendPosNeg}) {
        for (double phase : {0.0, 0.1, 0.3, 0.5, 0.7, 0.99}) {
            double p = phase;
            // An amount of 0.5 is the neutral setting and returns the phase unchanged, within
            // rounding.
            phaseWarp(nullptr, p, 0.5f, mode);
            EXPECT_NEAR(p, phase, 1e-12) << mode;
        }
        for (float a : {0.1f, 0.3f, 0.9f}) {
            // The start and the middle of the cycle are fixed points: a bend moves the phases
            // between them but not these two.
            double p = 0.5;
            phaseWarp(nullptr, p, a, mode);
            EXPECT_EQ(p, 0.5);
            p = 0.0;
            phaseWarp(nullptr, p, a, mode);
            EXPECT_EQ(p, 0.0);
        }
    }
}

TEST(WarpModes, QuantizeKnobEnds)
{
    for (double phase : {0.1, 0.26, 0.74, 0.9}) {
        double p = phase;
        phaseWarp(nullptr, p, warpModeAmount(0.0f, kQuantize), kQuantize);
        EXPECT_EQ(p, phase);
        p = phase;
        phaseWarp(nullptr, p, warpModeAmount(1.0f, kQuantize), kQuantize);
        // At full strength the phase goes to the nearest half cycle: 0.26 and 0.74 give 0.5, while
        // 0.9 would round to 1 and wraps to 0.
        EXPECT_EQ(p, phase < 0.25 || phase >= 0.75 ? 0.0 : 0.5) << phase;
    }
}

TEST(WarpModes, PhaseFunctionsStayInOneCycle)
{
    std::vector<float> remap(65536);
    // A square curve that stays within 0..1 and ends exactly at 1, so the table itself cannot push
    // a phase out of range.
    for (int i = 0; i < 65536; ++i)
        remap[size_t(i)] = float(i) / 65535.0f * float(i) / 65535.0f;
    // Relies on the enum order: a mode placed between kBendPos and kQuantize is tested here
    // without further changes.
    for (int mode = kBendPos; mode <= kQuantize; ++mode)
        for (float a : {0.05f, 0.5f, 0.95f})
            for (int i = 0; i < 200; ++i) {
                double p = i / 200.0;
                phaseWarp(remap.data(), p, a, mode);
                EXPECT_TRUE(p >= 0.0 && p <= 1.0) << mode << " " << a << " " << i;
            }
}

TEST(WarpModes, ShaperEdges)
{
    // Diode 2 jumps outside |u| = 2.5.
    const float a = 0.5f;
    // This is the gain the shaper applies to its input, 10.8544 for a = 0.5. Dividing 2.51 by it
    // gives an input that lands just past the 2.5 edge.
    const float u = 21.7088f * a;
    EXPECT_EQ(distortionShape(2.51f / u, kDiode2, a), 0.57f);
    EXPECT_EQ(distortionShape(-2.51f / u, kDiode2, a), -0.68f);
    // The two constants nearly cancel, so a zero input stays at almost zero.
    EXPECT_NEAR(distortionShape(0.0f, kDiode2, a), std::sin(0.0797065f) - 0.0796221f, 1e-7f);
    // Linear folding with a huge gain keeps folding into [-1, 1]; NaN gives 0.
    for (float x : {0.3f, -0.7f, 1.0f, 1e6f, -1e30f}) {
        const float y = distortionShape(x, kLinFold, 1.0f);
        EXPECT_TRUE(y >= -1.0f && y <= 1.0f) << x;
        const float s = distortionShape(x, kSinFold, 1.0f);
        EXPECT_TRUE(s >= -1.0f && s <= 1.0f) << x;
    }
    EXPECT_EQ(distortionShape(std::nanf(""), kLinFold, 1.0f), 0.0f);
    // Types without a warp mode pass the sample.
    for (int type : {int(kDownsample), int(kXShaper), int(kXShaperAsym), int(kOverdrive), 99})
        EXPECT_EQ(distortionShape(0.37f, type, 0.8f), 0.37f);
    // Every shaper stays bounded on its input range.
    for (int type = 0; type < kNumDistortions; ++type)
        for (float x = -1.0f; x <= 1.0f; x += 0.125f)
            EXPECT_LE(std::fabs(distortionShape(x, type, 1.0f)), 1.5f) << type << " " << x;
}

TEST(WarpModes, CrossModulationSourceAndKindOfEachMode)
{
    struct Case
    {
        int mode;
        int source;
        int kind;
    };
    // Source 0 means that no other signal is read, which is why kSelfPD has neither source nor
    // kind. The remaining rows show that source and kind are independent: kFM_SUB and kAM_SUB
    // share source 3 but differ in kind.
    const Case cases[] = {{kNoWarp, 0, 0},    {kSync, 0, 0},     {kDistSoftSat, 0, 0}, {kFM_OSC, 1, 1},
                          {kFM_OSC2, 2, 1},   {kFM_NOISE, 4, 1}, {kFM_SUB, 3, 1},      {kFMX_FILT1, 5, 2},
                          {kFMP_FILT2, 6, 3}, {kPD_OSC, 1, 4},   {kSelfPD, 0, 0},      {kAM_SUB, 3, 5},
                          {kRM_OSC, 1, 6},    {kRM_FILT2, 6, 6}};
    for (const Case& c : cases) {
        const CrossModSelector s = crossModSelector(c.mode);
        EXPECT_EQ(s.source, c.source) << c.mode;
        EXPECT_EQ(s.kind, c.kind) << c.mode;
    }
    // Menu values and the sample list.
    EXPECT_EQ(warpModeFromMenu(1.0, kNumWarpModes), 69);
    // NaN and 1e300 do not fit an int, and casting them is undefined in C++, so they have to be
    // caught before the conversion. They end at 0 and at the last mode.
    EXPECT_EQ(warpModeFromMenu(std::nan(""), kNumWarpModes), 0);
    EXPECT_EQ(warpModeFromMenu(-3.0, kNumWarpModes), 0);
    EXPECT_EQ(warpModeFromMenu(1e300, kNumWarpModes), 69);
    // The sample list has its own numbering, so its values have to pass through this mapping
    // before they are used as warp modes.
    EXPECT_EQ(warpModeFromSampleMode(1), kFilterLPF);
    EXPECT_EQ(warpModeFromSampleMode(41), kSelfPD);
    EXPECT_EQ(warpModeFromSampleMode(53), kRM_FILT2);
}

}  // namespace
