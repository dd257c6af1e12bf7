// Frequency responses of the multi-section, morphing, equaliser, allpass, phaser, formant and
// one-knob types from their impulse responses.
#include "FilterTestSupport.h"

#include "source/DSP/Filters/VellFilterAddBass.h"
#include "source/DSP/Filters/VellFilterDualSection.h"
#include "source/DSP/Filters/VellFilterEqualizer.h"
#include "source/DSP/Filters/VellFilterFormant.h"
#include "source/DSP/Filters/VellFilterPhaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
const double kProbeHz[] = {30.0, 100.0, 300.0, 700.0, 1000.0, 1500.0, 3000.0, 7000.0, 15000.0};

}  // namespace

// Each two-section type is its two standard sections in series: the first at the cutoff, the
// second spaced by Var.
TEST(FilterEffectResponse, TwoSectionTypesAreTheirStandardSectionsInSeries)
{
    const int sections[13][2] = {{4, 8},  {5, 9},   {5, 12},  {5, 14},  {5, 16},  {9, 12}, {9, 14},
                                 {9, 16}, {12, 14}, {12, 16}, {14, 14}, {14, 16}, {16, 16}};
    for (int type = 18; type <= 30; ++type)
        for (const double var : {0.2, 0.5, 0.8}) {
            SCOPED_TRACE("type " + std::to_string(type) + " var " + std::to_string(var));
            const double resonance = 0.3;
            const FilterSpectrum both = spectrumOf(knobsAt(type, 1000.0, resonance, var), kRate);
            const FilterSpectrum first =
                spectrumOf(knobsAt(sections[type - 18][0], 1000.0, resonance), kRate);
            FilterSettings second = knobsAt(sections[type - 18][1], 1000.0, resonance);
            second.cutoff += VellFilterDualSection::secondPitchOffset(var);
            const FilterSpectrum secondSection = spectrumOf(second, kRate);
            for (const double hz : kProbeHz) {
                const double expected = first.dbAt(hz) + secondSection.dbAt(hz);
                if (expected > -80.0) {
                    EXPECT_NEAR(both.dbAt(hz), expected, 0.1) << hz << " Hz";
                }
            }
        }
}

// The morphing types equal their first, middle and last standard responses at Var 0, 0.5 and 1.
TEST(FilterEffectResponse, MorphTypesPassThroughTheirThreeResponses)
{
    // Standard types of one and two stages: low, band, high, peak, notch.
    const int low[2] = {5, 7}, band[2] = {12, 13}, high[2] = {9, 11}, peak[2] = {14, 15}, notch[2] = {16, 17};
    const int* shapes[4][3] = {{low, band, high}, {low, peak, high}, {low, notch, high}, {band, peak, notch}};
    for (int type = 31; type <= 38; ++type) {
        const int stages = (type - 31) % 2;
        for (int point = 0; point < 3; ++point) {
            SCOPED_TRACE("type " + std::to_string(type) + " point " + std::to_string(point));
            const int standard = shapes[(type - 31) / 2][point][stages];
            for (const double resonance : {0.0, 0.6}) {
                const FilterSpectrum morph = spectrumOf(knobsAt(type, 1000.0, resonance, 0.5 * point), kRate);
                const FilterSpectrum reference = spectrumOf(knobsAt(standard, 1000.0, resonance), kRate);
                for (const double hz : kProbeHz)
                    if (reference.dbAt(hz) > -80.0) {
                        EXPECT_NEAR(morph.dbAt(hz), reference.dbAt(hz), 0.5) << hz << " Hz";
                    }
            }
        }
    }
}

// Shelves reach the Var gain at DC (low) or Nyquist (high) and leave the other end alone; the
// bell reaches it at the cutoff; the band reject is deep at the cutoff.
TEST(FilterEffectResponse, EqualisersReachTheirGain)
{
    struct Case
    {
        int type;
        double gainAtHz;
        double flatAtHz;
    };
    const Case cases[] = {
        {71, 0.0, 24000.0}, {72, 0.0, 24000.0}, {73, 1000.0, -1.0}, {74, 24000.0, 0.0}, {75, 24000.0, 0.0}};
    for (const Case& c : cases)
        for (const double var : {0.0, 0.3, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " var " + std::to_string(var));
            const FilterSpectrum r = spectrumOf(knobsAt(c.type, 1000.0, 0.0, var), kRate);
            EXPECT_NEAR(r.dbAt(c.gainAtHz), VellFilterEqualizer::gainDb(var), 0.5);
            if (c.flatAtHz >= 0.0) {
                EXPECT_NEAR(r.dbAt(c.flatAtHz), 0.0, 0.5);
            }
        }
    for (const double var : {0.0, 0.5, 1.0}) {
        const FilterSpectrum r = spectrumOf(knobsAt(89, 1000.0, 0.0, var), kRate);
        EXPECT_LT(r.minDb(980.0, 1020.0), -30.0) << var;
        EXPECT_LT(r.dbAt(1000.0), -30.0) << var;
    }
    const FilterSpectrum narrow = spectrumOf(knobsAt(89, 1000.0), kRate);
    EXPECT_NEAR(narrow.dbAt(30.0), 0.0, 0.5);
    EXPECT_NEAR(narrow.dbAt(20000.0), 0.0, 0.5);
}

// Allpass chains keep the magnitude flat while the phase turns; a phaser of n stages mixed with
// its input has n/2 notches.
TEST(FilterEffectResponse, AllpassChainsAreFlatAndPhasersHaveHalfTheirStagesAsNotches)
{
    for (const int stages : {2, 4, 6, 8})
        for (const bool positive : {true, false})
            for (const double var : {0.0, 1.0}) {
                SCOPED_TRACE(std::to_string(stages) + " stages, var " + std::to_string(var));
                VellFilterPhaser chain(
                    VellFilterPhaser::Design{stages, positive, filters::LoopFilterKind::None, false});
                setUp(chain, knobsAt(55, 1000.0, 0.0, var), kRate);
                const FilterSpectrum r = spectrumOf(chain, kRate);
                for (double hz = 20.0; hz < 20000.0; hz *= 1.25)
                    EXPECT_NEAR(r.dbAt(hz), 0.0, 0.2) << hz;
                EXPECT_LT(std::cos(r.phaseAt(500.0)), 0.9);
            }
    for (const int type : {81, 98})
        for (const double var : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE("type " + std::to_string(type) + " var " + std::to_string(var));
            const FilterSpectrum r = spectrumOf(knobsAt(type, 1000.0, 0.7, var), kRate);
            for (double hz = 20.0; hz < 20000.0; hz *= 1.25)
                EXPECT_NEAR(r.dbAt(hz), 0.0, 0.2) << hz;
            EXPECT_LT(std::cos(r.phaseAt(500.0)), 0.9);
        }
    for (int type = 55; type <= 62; type += 2) {
        const int stages = 2 + (type - 55);
        const FilterSpectrum r = spectrumOf(knobsAt(type, 1000.0), kRate);
        EXPECT_EQ(r.notchesBelow(-20.0, 20.0, 20000.0).size(), static_cast<size_t>(stages / 2)) << type;
    }
}

// Each formant type peaks at the three formants of the table's vowels.
TEST(FilterEffectResponse, FormantsPeakAtTheVowelTable)
{
    struct Case
    {
        int type;
        double var;
        int voice;
    };
    for (const Case c :
         {Case{86, 0.0, 0}, Case{86, 1.0, 1}, Case{87, 0.0, 1}, Case{87, 1.0, 2}, Case{88, 0.5, 1}})
        for (int vowel = 0; vowel < VellFilterFormant::kVowels; ++vowel) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " var " + std::to_string(c.var) + " vowel " +
                         std::to_string(vowel));
            FilterSettings s;
            s.type = c.type;
            s.cutoff = kMaxCutoffPitch * vowel / (VellFilterFormant::kVowels - 1);
            s.var = c.var;
            s.resonance = 0.5;
            const FilterSpectrum r = spectrumOf(s, kRate);
            // A local maximum within 5 % of each formant.
            for (const double formant : VellFilterFormant::tableFormants(c.voice, vowel)) {
                const double found = r.peakHz(formant * 0.95, formant * 1.05);
                EXPECT_GT(r.dbAt(found), r.dbAt(formant * 0.95) + 0.1) << formant;
                EXPECT_GT(r.dbAt(found), r.dbAt(formant * 1.05) + 0.1) << formant;
            }
        }
}

// The wasp morphs from a second-order low-pass through a band-pass to a high-pass.
TEST(FilterEffectResponse, WaspMorphsLowBandHigh)
{
    const FilterSpectrum low = spectrumOf(knobsAt(96, 1000.0, 0.0, 0.0), kRate);
    EXPECT_NEAR(low.dbAt(30.0), 0.0, 0.5);
    EXPECT_NEAR(low.dbAt(10000.0), -40.0, 6.0);
    const FilterSpectrum band = spectrumOf(knobsAt(96, 1000.0, 0.0, 0.5), kRate);
    EXPECT_NEAR(band.peakHz(200.0, 5000.0), 1000.0, 50.0);
    EXPECT_NEAR(band.dbAt(1000.0), 0.0, 0.5);
    const FilterSpectrum high = spectrumOf(knobsAt(96, 1000.0, 0.0, 1.0), kRate);
    EXPECT_NEAR(high.dbAt(15000.0), 0.0, 0.5);
    EXPECT_NEAR(high.dbAt(100.0), -40.0, 6.0);
}

// The mixer filter passes the input untouched at the middle of the knob, low-passes below and
// high-passes above it.
TEST(FilterEffectResponse, MixerFilterIsFlatInTheMiddle)
{
    FilterSettings s;
    s.type = 97;
    s.cutoff = 0.5 * kMaxCutoffPitch;
    s.var = 1.0;
    const FilterSpectrum middle = spectrumOf(s, kRate);
    for (const double hz : kProbeHz)
        EXPECT_NEAR(middle.dbAt(hz), 0.0, 0.01) << hz;
    s.cutoff = 0.15 * kMaxCutoffPitch;
    s.var = 0.0;
    const FilterSpectrum low = spectrumOf(s, kRate);
    EXPECT_NEAR(low.dbAt(30.0), 0.0, 1.0);
    EXPECT_LT(low.dbAt(10000.0), -20.0);
    s.cutoff = 0.85 * kMaxCutoffPitch;
    const FilterSpectrum high = spectrumOf(s, kRate);
    EXPECT_NEAR(high.dbAt(15000.0), 0.0, 1.0);
    EXPECT_LT(high.dbAt(100.0), -20.0);
}

// The bass enhancer's cutoff spans the range its knob shows (about 40 to 771 Hz) and adds up to
// twice the low band to the input.
TEST(FilterEffectResponse, AddBassFollowsItsNarrowRange)
{
    EXPECT_NEAR(VellFilterAddBass::bassCutoffHz(0.0, 440.0), 40.1, 0.1);
    EXPECT_NEAR(VellFilterAddBass::bassCutoffHz(kMaxCutoffPitch, 440.0), 771.4, 0.1);
    EXPECT_NEAR(VellFilterAddBass::bassCutoffHz(kMaxCutoffPitch * 0.5, 440.0),
                440.0 * std::exp2(10.666666666666666 * (0.215 + 0.2) - 5.75), 1.0e-9);
    for (const double var : {0.0, 0.5, 1.0}) {
        FilterSettings s;
        s.type = 85;
        s.cutoff = 0.0;
        s.var = var;
        const FilterSpectrum r = spectrumOf(s, kRate);
        EXPECT_NEAR(r.dbAt(5.0), 20.0 * std::log10(1.0 + 2.0 * var), 0.3) << var;
        EXPECT_NEAR(r.dbAt(3000.0), 0.0, 0.1) << var;
    }
}
