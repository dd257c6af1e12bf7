/*
 * Checks parameters that turn a normalised value into their own kind of text, and in several cases
 * take their range or mode from another parameter. Those are given a pointer to that parameter
 * when built; the tests then change the source and read the dependent's text, range or messages.
 * The source is a local declared before its dependent, so it outlives it. Where typed text is
 * accepted, it is parsed back to check the reverse mapping.
 */
#include "ParamTestSupport.h"

#include "source/DSP/Filters/FilterTypeInfo.h"
#include "source/Parameters/OscillatorParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(OscillatorParametersTest, PanAndPhaseTexts)
{
    PanParameter pan("Pan", 1, rangeSpec(-50, 50));
    EXPECT_EQ(textOf(pan, 0.0), "-50 L");
    EXPECT_EQ(textOf(pan, 0.5), " 0");
    EXPECT_EQ(textOf(pan, 1.0), "50 R");
    EXPECT_EQ(textOf(pan, 0.509), " 0");  // 0.9 truncates to the centre
    // The label is matched after truncation: 0.509 gives -50 + 50.9 = 0.9, which becomes 0 and so
    // finds the label.
    pan.addValueLabel(0.0, "C");
    EXPECT_EQ(textOf(pan, 0.509), "C");

    PhaseParameter phase("Phase", 2, rangeSpec(0, 360));
    EXPECT_EQ(textOf(phase, 0.5), "180\u00B0");
    phase.addValueLabel(0.0, "Free");
    EXPECT_EQ(textOf(phase, 0.0), "Free");
}

TEST(OscillatorParametersTest, SubPhaseShowsContinuousModeAndRedrawsOnTheSwitch)
{
    NorvaParameter continuous("Continuous", 3, rangeSpec(0, 1, 1, 1));
    SubPhaseParameter phase("Phase", 4, rangeSpec(0, 360), &continuous);
    MessageRecorder recorder(phase);
    EXPECT_EQ(textOf(phase, 0.25), " 90\u00B0");
    continuous.setNormalized(1.0);
    EXPECT_EQ(textOf(phase, 0.25), "CONT.");
    // The phase value itself has not moved; the notice is sent because its text now differs.
    EXPECT_EQ(recorder.messages, std::vector<int32_t>{vst3::IDependent::kChanged});

    SubPhaseParameter alone("Phase", 5, rangeSpec(0, 360), nullptr);
    EXPECT_EQ(textOf(alone, 0.25), " 90\u00B0");
}

TEST(OscillatorParametersTest, NoiseColourSwitchesToSemitonesOnlyAtFullSource)
{
    ScaledParameter source("Mode", 1, rangeSpec(0, 1));
    NoiseColorParameter colour("Color", 2, rangeSpec(0, 100), &source);
    // The test is for the full value, with no rounding: 0.999 still counts as percent mode.
    source.setNormalized(0.999);
    EXPECT_FALSE(colour.isSemitoneMode());
    EXPECT_EQ(textOf(colour, 0.5), " 50%");
    source.setNormalized(1.0);
    EXPECT_TRUE(colour.isSemitoneMode());
    // The range itself changes from 0..100 to -64..64, so the same 0.5 that read as 50% now reads
    // as 0 st.
    EXPECT_EQ(colour.getMin(), -64.0);
    EXPECT_EQ(textOf(colour, 0.5), "0 st");
    EXPECT_EQ(textOf(colour, 1.0), "64 st");
}

TEST(OscillatorParametersTest, HarmonicPitchModeSkipsTheMissingHarmonics)
{
    OscPitchParameter pitch("Pitch", 1, rangeSpec(-12, 12), "st");
    // The record gives no steps; the count is the width of the range, 12 - (-12), and is written
    // to the stored spec as well.
    EXPECT_EQ(pitch.getInfo().stepCount, 24);
    EXPECT_EQ(pitch.getSpec()->steps, 24);
    EXPECT_EQ(textOf(pitch, pitch.toNormalized(-1)), "-1");
    pitch.setPitchMode(OscPitchParameter::kHarmonicsMode);
    // Values from 0 up show as n + 1 and negative ones as n - 1, so 5 reads "6" and -12 reads
    // "-13". The texts "0" and "-1" therefore do not occur, and typing either gives plain 0.
    const struct
    {
        double plain;
        const char* text;
    } texts[] = {{0, "1"}, {1, "2"}, {-1, "-2"}, {5, "6"}, {-12, "-13"}};
    for (const auto& c : texts)
        EXPECT_EQ(textOf(pitch, pitch.toNormalized(c.plain)), c.text) << c.plain;
    const struct
    {
        const char* text;
        double plain;
    } entries[] = {{"-2", -1}, {"1", 0}, {"-1", 0}, {"0", 0}, {"3rd", 2}, {"-13", -12}};
    for (const auto& c : entries)
        EXPECT_DOUBLE_EQ(pitch.toPlain(*parsed(pitch, c.text)), c.plain) << c.text;
    // A percentage skips the harmonic numbering and sets the normalised value directly.
    EXPECT_EQ(parsed(pitch, "50%"), 0.5);
}

TEST(OscillatorParametersTest, PitchRatioBelowOneIsOctavesDown)
{
    OscPitchRatioParameter ratio("Ratio", 1, rangeSpec(-1, 1));
    ratio.setPrecision(2);
    // The ratio is 2^(plain - 1): 0.5 maps to plain 0 and shows 2^-1 = 0.50, while the bottom,
    // plain -1, shows 0.25. Typed ratios below 0.25 are raised to it.
    EXPECT_EQ(textOf(ratio, 0.5), "0.50");
    EXPECT_EQ(textOf(ratio, 0.0), "0.25");
    EXPECT_EQ(textOf(ratio, 1.0), "1.00");
    EXPECT_DOUBLE_EQ(*parsed(ratio, "0.1"), 0.0);  // log2(0.25) + 1 = -1
    EXPECT_DOUBLE_EQ(*parsed(ratio, "0.5"), 0.5);
    EXPECT_DOUBLE_EQ(*parsed(ratio, "x 1"), 1.0);
    EXPECT_EQ(parsed(ratio, "none"), std::nullopt);
}

TEST(OscillatorParametersTest, PitchBendFollowsTheBendRanges)
{
    ScaledParameter up("Bend Up", 5, rangeSpec(0, 24, 1, 0, 2.0 / 24.0));
    ScaledParameter down("Bend Down", 6, rangeSpec(-24, 24, 1, 0, 22.0 / 48.0));
    // The defaults give plain 2 up and -24 + 22 = -2 down. Each half of the travel is scaled by
    // its own range, so with 12 up, 0.75 is halfway from the centre and shows 6.
    PitchBendParameter bend("Pitch Bend", rangeSpec(0, 1, 1, 0, 0.5), &up, &down);
    EXPECT_EQ(bend.getInfo().id, 7u);
    EXPECT_EQ(textOf(bend, 1.0), "2.00");
    EXPECT_EQ(textOf(bend, 0.0), "-2.00");
    EXPECT_EQ(textOf(bend, 0.5), "0.00");
    setPlain(up, 12);
    setPlain(down, -7);
    EXPECT_EQ(textOf(bend, 1.0), "12.00");
    EXPECT_EQ(textOf(bend, 0.75), "6.00");
    EXPECT_EQ(textOf(bend, 0.0), "-7.00");
    EXPECT_EQ(parsed(bend, "1"), std::nullopt);
}

TEST(OscillatorParametersTest, WarpRangeFollowsTheWarpMode)
{
    ScaledParameter mode("Warp Mode", 1, rangeSpec(0, 100));
    WarpParameter warp("Warp", 2, rangeSpec(0, 100), &mode);
    EXPECT_TRUE(warp.getNotifiesController());
    MessageRecorder recorder(warp);
    EXPECT_EQ(textOf(warp, 0.5), "No Warp Type");

    setPlain(mode, 4);
    // Leaving mode 0 brings in a unit, so a titles message comes before message 1. The step from 4
    // to 8 below sends message 1 alone.
    EXPECT_EQ(recorder.messages, (std::vector<int32_t>{WarpParameter::kTitlesChangedMessage, 1}));
    EXPECT_EQ(vst3::utf16ToUtf8(warp.getInfo().units, 128), "%");
    EXPECT_EQ(warp.getMin(), -100.0);
    EXPECT_EQ(textOf(warp, 0.75), "50");

    recorder.messages.clear();
    setPlain(mode, 8);
    EXPECT_EQ(recorder.messages, std::vector<int32_t>{1});

    setPlain(mode, 1);
    EXPECT_EQ(warp.getMin(), 1.0);
    EXPECT_EQ(warp.getMax(), 16.0);
    EXPECT_EQ(warp.getCurve(), 3.0);
    EXPECT_EQ(warp.getPrecision(), 2);

    setPlain(mode, 85);
    // The warp type is not the mode number: 85 gives 69 here, and 5 gives 19 once setSwitchOnly is
    // on.
    EXPECT_EQ(warp.getWarpType(), 69);
    EXPECT_EQ(warp.getMax(), 100.0);

    recorder.messages.clear();
    setPlain(mode, 0.4);  // rounds to 0
    EXPECT_EQ(warp.getWarpType(), 0);
    EXPECT_EQ(recorder.messages, (std::vector<int32_t>{WarpParameter::kTitlesChangedMessage, 1}));
    EXPECT_EQ(vst3::utf16ToUtf8(warp.getInfo().units, 128), "");

    warp.setSwitchOnly(true);
    setPlain(mode, 5);
    EXPECT_EQ(warp.getWarpType(), 19);
}

TEST(OscillatorParametersTest, FilterTypeByNameOnly)
{
    FilterTypeParameter named("Type", 1, rangeSpec(0, 106, 1, 106), 0, {},
                              [](int32_t i) { return "T" + std::to_string(i); });
    EXPECT_EQ(named.getInfo().flags, 9);
    EXPECT_FALSE(named.isMidiLearnable());
    EXPECT_EQ(textOf(named, 1.0), "T106");
    // 0.99 * 106 is 104.94, so plain truncation would show T104 instead.
    EXPECT_EQ(textOf(named, 0.99), "T105");
    EXPECT_EQ(textOf(named, std::numeric_limits<double>::quiet_NaN()), "T0");
    EXPECT_EQ(textOf(named, 7.0), "T106");
    EXPECT_EQ(parsed(named, "T5"), std::nullopt);

    // Without a naming function the texts come from the filter type table, by the same index.
    FilterTypeParameter standard("Type", 2, rangeSpec(0, 106, 1, 106));
    for (const auto& [x, row] :
         {std::pair{0.0, 0}, std::pair{0.99, 105}, std::pair{1.0, 106}, std::pair{0.5, 53}})
        EXPECT_EQ(textOf(standard, x), getFilterTypeInfo(row).displayName) << x;
}

TEST(OscillatorParametersTest, TuningInHertz)
{
    GlobalTuningParam tuning("Tuning", 3, rangeSpec(400, 480));
    tuning.setPrecision(1);
    EXPECT_EQ(textOf(tuning, 0.5), "440.0 Hz");
    tuning.addValueLabel(440.0, "A4");
    // The label replaces the number but not the unit.
    EXPECT_EQ(textOf(tuning, 0.5), "A4 Hz");
    EXPECT_STREQ(tuning.isA(), "ScaledParameter");
}
