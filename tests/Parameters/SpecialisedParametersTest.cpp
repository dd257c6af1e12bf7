/*
 * Checks parameters whose range, text or title depends on something beyond their own position,
 * such as a key-tracking switch, a filter type, a compressor ratio or a reverb type. A test hands
 * the controlling parameter over by pointer, moves it, and then reads the dependent one, which
 * must have followed without being touched itself. The controllers are declared first and are
 * therefore destroyed last, so the pointers stay valid. Other tests cover values with named
 * positions, shorthand entries and MIDI values that must survive a round trip exactly.
 */
#include "ParamTestSupport.h"

#include "source/Parameters/EffectParameters.h"
#include "source/Parameters/FilterFreqParameter.h"
#include "source/Parameters/MidiParameters.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ValueParameters.h"
#include "source/DSP/Filters/VellFilterAddBass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tuning reference and a key-tracking switch, as the filters' creators pass them.
struct FilterFixture
{
    // The default position 0.5 of 400 to 480 puts the reference at 440 Hz, which the frequencies
    // expected below rely on.
    GlobalTuningParam tuning{"Tuning", 10, rangeSpec(400, 480, 1, 0, 0.5)};
    NorvaParameter keyTrack{"Key Track", 11, rangeSpec(0, 1, 1, 1)};
};

}  // namespace

TEST(FilterFreqParameterTest, CutoffRangeFollowsKeyTrackingAndTuning)
{
    FilterFixture f;
    FilterFreqParameter cutoff("Cutoff", 1, rangeSpec(0, 1), &f.tuning, &f.keyTrack);
    // The bottom is MIDI note 0, 69 semitones below the reference: 440 * 2^(-69/12) is about 8.176
    // Hz.
    EXPECT_NEAR(cutoff.toPlain(0.0), 8.1758, 1e-3);
    EXPECT_DOUBLE_EQ(cutoff.toPlain(1.0), 22050.0);
    const double at440 = cutoff.toNormalized(440.0);
    EXPECT_NEAR(cutoff.toPlain(at440), 440.0, 1e-9);
    // The text is padded on the left to five characters, so the width stays the same while the
    // cutoff moves.
    EXPECT_EQ(textOf(cutoff, at440), "  440");
    // A typed frequency need only land within 1/65536 of the exact position, so these comparisons
    // allow for that much.
    EXPECT_NEAR(*parsed(cutoff, "440"), at440, 1.0 / 65536.0);
    EXPECT_NEAR(*parsed(cutoff, "440,0 Hz"), at440, 1.0 / 65536.0);
    EXPECT_EQ(parsed(cutoff, "50%"), 0.5);
    EXPECT_EQ(parsed(cutoff, "Hz"), std::nullopt);

    f.keyTrack.setNormalized(1.0);
    // Key tracking lifts the bottom to 41 semitones below the reference: 440 * 2^(-41/12) is about
    // 41.2 Hz.
    EXPECT_NEAR(cutoff.toPlain(0.0), 41.2034, 1e-3);
    f.tuning.setNormalized(1.0);
    EXPECT_DOUBLE_EQ(cutoff.getReferenceFrequency(), 480.0);
    // The round trip must also hold after the reference has moved to 480 Hz, so both directions
    // have to use the same tuning.
    EXPECT_NEAR(cutoff.toPlain(cutoff.toNormalized(480.0)), 480.0, 1e-9);
}

TEST(FilterFreqParameterTest, VoiceFilterTypeWithTheNarrowRange)
{
    FilterFixture f;
    ScaledParameter type("Type", 12, rangeSpec(0, 106, 1, 106));
    VoiceFilterFreqParameter cutoff("Cutoff", 1, rangeSpec(0, 1), &f.tuning, &f.keyTrack, &type);
    // This one filter type shrinks the range at both ends, to about 40 to 771 Hz, and the text
    // width drops from five characters to four.
    setPlain(type, VoiceFilterFreqParameter::kNarrowRangeFilterType);
    EXPECT_NEAR(cutoff.toPlain(1.0), 771.4, 0.1);
    EXPECT_NEAR(cutoff.toPlain(0.0), 40.1, 0.1);
    EXPECT_EQ(cutoff.getDisplayDigits(), 4);
    EXPECT_EQ(textOf(cutoff, 1.0), " 771");

    // Choosing another type has to bring back both the wide range and the fifth digit.
    setPlain(type, 3);
    EXPECT_EQ(cutoff.getDisplayDigits(), 5);
    EXPECT_DOUBLE_EQ(cutoff.toPlain(1.0), 22050.0);
    f.keyTrack.setNormalized(0.6);  // only a fully-on switch narrows the voice filter
    EXPECT_NEAR(cutoff.toPlain(0.0), 8.1758, 1e-3);
}

// The bass enhancer plays the cutoff its knob shows, at any knob position and tuning.
TEST(FilterFreqParameterTest, BassEnhancerPlaysTheCutoffItShows)
{
    FilterFixture f;
    ScaledParameter type("Type", 12, rangeSpec(0, 106, 1, 106));
    VoiceFilterFreqParameter cutoff("Cutoff", 1, rangeSpec(0, 1), &f.tuning, &f.keyTrack, &type);
    setPlain(type, VoiceFilterFreqParameter::kNarrowRangeFilterType);
    // The three positions are 400, 440 and 480 Hz.
    for (const double tuning : {0.0, 0.5, 1.0}) {
        f.tuning.setNormalized(tuning);
        // Steps of 0.125 are exact in binary, so the loop really reaches 1.0 and checks nine
        // positions. Comparing the ratio with 1 makes the tolerance relative, equally strict at 40
        // Hz and at 771 Hz.
        for (double x = 0.0; x <= 1.0; x += 0.125)
            EXPECT_NEAR(VellFilterAddBass::bassCutoffHz(kMaxCutoffPitch * x, cutoff.getReferenceFrequency()) /
                            cutoff.toPlain(x),
                        1.0, 1.0e-9)
                << x << " at " << cutoff.getReferenceFrequency();
    }
}

TEST(EffectParametersTest, DelayOffsetNamesItsPositions)
{
    DelayOffsetParameter offset("Offset", 1, rangeSpec(-1, 1));
    // A name covers a small zone around its position: 0.15 already shows "Trip 1/2", although
    // typing that name gives 0.16. Between the zones the plain offset is shown, so 0.9 gives 2 *
    // 0.9 - 1 = 0.800.
    const struct
    {
        double x;
        const char* text;
    } texts[] = {{0.5, "---"},       {0.83, "Trip"},    {1.0, "Dot"},   {0.9, "0.800"},
                 {0.15, "Trip 1/2"}, {0.25, "Dot 1/2"}, {0.3, "-0.400"}};
    for (const auto& c : texts)
        EXPECT_EQ(textOf(offset, c.x), c.text) << c.x;
    // Names are matched without regard to case. A bare 0 is a plain offset and lands in the
    // middle, while 10% is a position and gives 0.1.
    const struct
    {
        const char* text;
        double x;
    } entries[] = {{"Trip 1/2", 0.16}, {"trip", 0.83}, {"DOT", 1.0}, {"0", 0.5}, {"10%", 0.1}};
    for (const auto& c : entries)
        EXPECT_DOUBLE_EQ(*parsed(offset, c.text), c.x) << c.text;
    // Only the text has to survive the round trip here, since the zone allows more than one
    // position.
    EXPECT_EQ(textOf(offset, *parsed(offset, "dot 1/2")), "Dot 1/2");
}

TEST(EffectParametersTest, CompressorRatioSnapsAndLimits)
{
    CompRatioParameter ratio("Ratio", rangeSpec(1, 100));
    EXPECT_EQ(ratio.getInfo().id, 3u);
    EXPECT_DOUBLE_EQ(ratio.toPlain(0.0), 1.0);
    EXPECT_DOUBLE_EQ(ratio.toPlain(1.0), 100.0);
    // The displayed ratio is not simply the nearest name: 20 is closer to 16 than to 32 but still
    // shows 32:1.
    const struct
    {
        double plain;
        const char* text;
    } texts[] = {{1.5, "1.5:1"}, {4, "4:1"}, {9, "8:1"}, {11, "10:1"}, {13, "16:1"}, {20, "32:1"}};
    for (const auto& c : texts)
        EXPECT_EQ(textOf(ratio, ratio.toNormalized(c.plain)), c.text) << c.plain;
    EXPECT_EQ(textOf(ratio, 0.99), "Limit");
}

TEST(EffectParametersTest, CompressorTimeAndGainFollowTheLimiterOnceEachWay)
{
    CompRatioParameter ratio("Ratio", rangeSpec(1, 100));
    CompTimeParameter time("Attack", 4, rangeSpec(1, 1000), &ratio);
    CompGainParameter gain("Gain", rangeSpec(1, 31), &ratio);
    EXPECT_EQ(vst3::utf16ToUtf8(time.getInfo().units, 128), "ms");
    EXPECT_EQ(gain.getInfo().id, 6u);

    // At this position the ratio acts as a limiter: both ends of the time range are divided by
    // 100, and the gain maximum rises from 31 to 63.
    ratio.setNormalized(0.99);
    EXPECT_DOUBLE_EQ(time.getMin(), 0.01);
    EXPECT_DOUBLE_EQ(time.getMax(), 10.0);
    EXPECT_EQ(gain.getMax(), 63.0);
    // Moving within the limiter zone must not scale again, or the maximum would fall from 10 to
    // 0.1. The step from 0.5 to 0.4 checks the same on the way back.
    ratio.setNormalized(0.995);
    EXPECT_DOUBLE_EQ(time.getMax(), 10.0);
    ratio.setNormalized(0.5);
    EXPECT_DOUBLE_EQ(time.getMin(), 1.0);
    EXPECT_DOUBLE_EQ(time.getMax(), 1000.0);
    EXPECT_EQ(gain.getMax(), 31.0);
    ratio.setNormalized(0.4);
    EXPECT_DOUBLE_EQ(time.getMax(), 1000.0);

    // The plain value is a linear gain: 10^(6/20) = 10^0.3, about 1.995, is 6 dB.
    const double sixDb = std::pow(10.0, 0.3);
    EXPECT_EQ(textOf(gain, gain.toNormalized(sixDb)), "6.0");
    EXPECT_NEAR(*parsed(gain, "6"), gain.toNormalized(sixDb), 1e-12);
    EXPECT_DOUBLE_EQ(*parsed(gain, "-3 dB"), 0.0);  // below the range
    // Labels are keyed by plain value, so the one for gain 1.0 shows at position 0, the bottom of
    // the range.
    gain.addValueLabel(1.0, "Off");
    EXPECT_EQ(textOf(gain, 0.0), "Off");
}

TEST(EffectParametersTest, ReverbTitlesAndPreDelayFollowTheType)
{
    ScaledParameter type("Type", 1, rangeSpec(0, 1, 1, 1));
    ReverbDelayParameter preDelay(rangeSpec(0, 250, 2), {"Plate", "Hall", "Room"}, &type);
    EXPECT_EQ(preDelay.getInfo().id, 3u);
    EXPECT_EQ(vst3::utf16ToUtf8(preDelay.getInfo().title, 128), "Unset: Rev Plate");

    // Only the part after the colon follows the type. Whatever stands before it, here "FX 2", is
    // kept on each change.
    vst3::copyToUtf16Field("FX 2: Pre-Delay", preDelay.getInfo().title, 128);
    type.setNormalized(1.0);
    EXPECT_EQ(vst3::utf16ToUtf8(preDelay.getInfo().title, 128), "FX 2: Rev Hall");
    EXPECT_EQ(vst3::utf16ToUtf8(preDelay.getInfo().shortTitle, 128), "FX 2: Rev Hall");
    // The type also changes the scale of the text: half way is 6.0 s for the second type, while
    // the first follows the squared range, 250 * 0.5^2 = 62.5, shown as 63 ms.
    EXPECT_EQ(textOf(preDelay, 0.5), "6.0 s");

    type.setNormalized(0.0);
    EXPECT_EQ(textOf(preDelay, 0.5), "63 ms");
    EXPECT_EQ(vst3::utf16ToUtf8(preDelay.getInfo().title, 128), "FX 2: Rev Plate");

    ReverbScaledParameter size(5, rangeSpec(0, 1), {}, &type);
    type.setNormalized(1.0);
    EXPECT_EQ(vst3::utf16ToUtf8(size.getInfo().title, 128), "Unset");  // no names: the title stays
}

TEST(MidiParametersTest, ControllerAndBendValuesHaveExactCentres)
{
    MIDICCParameter cc("CC 74", 500000074);
    EXPECT_EQ(cc.getInfo().flags, 0);
    EXPECT_EQ(cc.getInfo().unitId, 29);
    // A straight scale would put the centre at 63.5. Here 0.5 is exactly 64 while the ends stay at
    // 0 and 127.
    EXPECT_EQ(cc.toPlain(0.5), 64.0);
    EXPECT_EQ(cc.toPlain(1.0), 127.0);
    EXPECT_EQ(cc.toPlain(0.0), 0.0);
    EXPECT_EQ(cc.toNormalized(64), 0.5);
    EXPECT_EQ(cc.toNormalized(127), 1.0);
    // Each of the 128 controller values must come back unchanged, which the uneven scale around
    // the centre could easily break.
    for (int n = 0; n <= 127; ++n)
        EXPECT_EQ(cc.toPlain(cc.toNormalized(n)), n) << n;

    MIDIPBParameter bend("Pitch Bend Chan 1", 500000129, rangeSpec(0, 1, 1, 0, 0.5));
    EXPECT_EQ(bend.toPlain(0.5), 8192.0);
    EXPECT_EQ(bend.toPlain(1.0), 16383.0);
    EXPECT_EQ(bend.toNormalized(8192), 0.5);
    EXPECT_EQ(bend.toNormalized(16383), 1.0);
    // These are the values next to the ends and on both sides of the centre, where the scale
    // changes. The range passed in is 0 to 1, yet plain values run to 16383.
    for (int v : {0, 1, 8191, 8193, 16382})
        EXPECT_NEAR(bend.toPlain(bend.toNormalized(v)), v, 1e-9) << v;

    MIDINoteParameter note("Note", 9, rangeSpec(0, 200));
    EXPECT_EQ(note.getInfo().flags, 18);
    EXPECT_EQ(textOf(note, 60.0 / 200.0), "C3");
    EXPECT_EQ(textOf(note, 1.0), "200.0000");  // no note name beyond 127
}

TEST(ValueParametersTest, SwingPercentAndModulationAmountTexts)
{
    SwingParameter swing("Swing", rangeSpec(0, 100));
    EXPECT_EQ(swing.getInfo().id, 14u);
    // Positions close to the centre count as no swing, so 0.503 shows OFF instead of 50.3%.
    EXPECT_EQ(textOf(swing, 0.503), "OFF");
    EXPECT_EQ(textOf(swing, 0.75), "75.0%");
    // Unlike most names in these tests, this entry is case-sensitive: only the lower-case form is
    // accepted.
    EXPECT_EQ(parsed(swing, "off"), 0.5);
    EXPECT_EQ(parsed(swing, "OFF"), std::nullopt);

    PercentParameter percent("Amount", 2, rangeSpec(0, 100));
    EXPECT_EQ(textOf(percent, 0.0), "--");
    EXPECT_EQ(textOf(percent, 0.5), "50%");
    // The result must be 0.0 and not the 0.3 passed along with the text.
    EXPECT_EQ(parsed(percent, "--", 0.3), 0.0);
    EXPECT_EQ(parsed(percent, "20"), 0.2);

    MatrixSliderParameter amount("Amount", 3, rangeSpec(-100, 100));
    EXPECT_EQ(amount.getInfo().unitId, 22);
    EXPECT_EQ(textOf(amount, 0.5), "--");
    EXPECT_EQ(textOf(amount, 0.75), "50%");
    // Semitones are counted against 128 for the full amount: 12 * 100 / 128 = 9.375.
    EXPECT_DOUBLE_EQ(amount.toPlain(*parsed(amount, "12 st")), 9.375);
    EXPECT_DOUBLE_EQ(amount.toPlain(*parsed(amount, "12 ST")), 9.375);
    EXPECT_DOUBLE_EQ(*parsed(amount, "--"), 0.5);
    EXPECT_DOUBLE_EQ(*parsed(amount, "50%"), 0.75);  // a percentage is an amount here
    EXPECT_EQ(parsed(amount, "full"), std::nullopt);
}

TEST(ValueParametersTest, BarDivisionShorthands)
{
    BarDivisionParameter division("Division", 1, rangeSpec(0, 4, 1, 4));
    division.setItems({"bar", "2 bars", "1/4", "1/4t", "1/8"});
    // A bare number is completed to a bar length, and spaces and case don't matter, so "1/4 t"
    // finds the item "1/4t".
    const struct
    {
        const char* text;
        int index;
    } entries[] = {{"1", 0}, {"2", 1}, {"1/4 t", 3}, {"1/4T", 3}, {"1/4", 2}, {"BAR", 0}};
    for (const auto& c : entries)
        EXPECT_DOUBLE_EQ(*parsed(division, c.text), c.index / 4.0) << c.text;
    EXPECT_EQ(parsed(division, "3"), std::nullopt);  // "3 bars" is no item
}

TEST(ValueParametersTest, LoopEndAndScanRateRangesFollowTheirSwitches)
{
    NorvaParameter bidirectional("Bi", 1, rangeSpec(0, 1, 1, 1));
    LoopEndParameter loopEnd("Loop End", 2, rangeSpec(0, 100), "%", &bidirectional);
    // Switching on first shows that the later 0 is a minimum that came back, not one that had
    // stayed put.
    bidirectional.setNormalized(1.0);
    EXPECT_EQ(loopEnd.getMin(), -100.0);
    bidirectional.setNormalized(0.0);
    EXPECT_EQ(loopEnd.getMin(), 0.0);

    ScaledParameter multiplier("Multiplier", 3, rangeSpec(0, 3, 1, 3));
    ScanRateParameter rate("Scan Rate", 4, rangeSpec(1, 100), &multiplier);
    // The recorder has to exist before the multiplier moves. Position 2 multiplies both ends by 4,
    // and this must be announced just once.
    MessageRecorder recorder(rate);
    setPlain(multiplier, 2);
    EXPECT_EQ(rate.getMin(), 4.0);
    EXPECT_EQ(rate.getMax(), 400.0);
    EXPECT_EQ(recorder.messages, std::vector<int32_t>{1});
    EXPECT_EQ(textOf(rate, 1.0), "400");
}

TEST(ValueParametersTest, TempoScanRateFromNamesOrBars)
{
    ScanBPMRateParameter rate("Scan Rate", 1, rangeSpec(0, 6, 1, 6));
    rate.setItems({"8 bars", "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8"});
    EXPECT_EQ(rate.getInfo().flags, 9);
    // Numbers are lengths in bars, with a point or a comma. They needn't match an item: 16 ends at
    // the longest one, 3 goes to 4 bars, and 0.1 goes to 1/8.
    const struct
    {
        const char* text;
        int index;
    } entries[] = {{"16", 0},  {"8", 0},    {"4", 1},   {"3", 1},   {"1", 3},
                   {"0.5", 4}, {"0,25", 5}, {"0.1", 6}, {"1/4", 5}, {"2 BARS", 2}};
    for (const auto& c : entries)
        EXPECT_DOUBLE_EQ(*parsed(rate, c.text), c.index / 6.0) << c.text;
    EXPECT_EQ(parsed(rate, "50%"), 0.5);
    EXPECT_EQ(parsed(rate, "slow"), std::nullopt);
    EXPECT_EQ(parsed(rate, "-2"), std::nullopt);
}
