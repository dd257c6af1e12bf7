/*
 * Checks parameters that show either a free value or a musical length, depending on a sync switch
 * or a mode. While synced, the position picks an entry from a table of lengths, and dotted or
 * triplet entries fall back to a straight one unless their switch is on. The tests flip those
 * switches and read the same position again, so each expectation depends on the settings made just
 * before it. The clip-rate functions behind some of these parameters are also checked directly at
 * the end.
 */
#include "ParamTestSupport.h"

#include "source/Core/Math/ClipRate.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Parameters/ClipRateParameters.h"
#include "source/Parameters/GrainParameters.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The three switches of a tempo-synced parameter, off by default unless asked.
struct Switches
{
    // Sync starts on unless false is passed, while dotted and triplet start off.
    explicit Switches(bool syncedByDefault = true)
        : sync("Sync", 1, rangeSpec(0, 1, 1, 1, syncedByDefault ? 1.0 : 0.0))
    {}
    NorvaParameter sync;
    NorvaParameter dotted{"Dotted", 2, rangeSpec(0, 1, 1, 1)};
    NorvaParameter triplet{"Triplet", 3, rangeSpec(0, 1, 1, 1)};
    // The result points into this object, so a Switches must outlive the parameters built from it.
    // The tests declare it first for that reason.
    SyncSwitches all() { return {&sync, &dotted, &triplet}; }
};

// An unknown name gives -1, which matches no division, so a misspelt table entry fails the
// comparison.
int lfoIndexOf(const std::string& name)
{
    for (int i = 0; i < kLfoSyncDivisionCount; ++i)
        if (lfoSyncName(i) == name)
            return i;
    return -1;
}

}  // namespace

TEST(TempoSyncParametersTest, SyncedRateShowsStraightLengthsUnlessDottedOrTripletsAreOn)
{
    Switches s;
    LFORateParameter rate("Rate", 4, rangeSpec(0, 1000), s.all());
    ASSERT_TRUE(rate.isSynced());
    // Straight lengths sit at every third index. Sweeping 1001 positions shows that no dotted or
    // triplet entry slips through.
    for (int k = 0; k <= 1000; ++k)
        ASSERT_EQ(rate.divisionIndex(k / 1000.0) % 3, 0) << k;
    EXPECT_EQ(textOf(rate, 1.0), "fast");
    EXPECT_EQ(textOf(rate, 0.0), "32 bar");
    // The rate table has indices 0 to 42. Entry 21 is 1/4, 22 is 1/8 dotted, 23 is 1/4 triplet and
    // 24 is 1/8, so with both switches off 22 and 23 go back to 21.
    EXPECT_EQ(textOf(rate, 23.0 / 42.0), "1/4");  // "1/4 t" falls back to the straight length

    s.triplet.setNormalized(1.0);
    EXPECT_EQ(textOf(rate, 23.0 / 42.0), "1/4 t");
    EXPECT_EQ(textOf(rate, 22.0 / 42.0), "1/4");  // dotted still off: the longer straight length
    s.dotted.setNormalized(1.0);
    EXPECT_EQ(textOf(rate, 22.0 / 42.0), "1/8.");
    s.dotted.setNormalized(0.7);  // only a fully-on switch allows them
    EXPECT_FALSE(rate.isDottedAllowed());
}

TEST(TempoSyncParametersTest, SyncedEntriesFindTheirDivision)
{
    Switches s;
    LFORateParameter rate("Rate", 4, rangeSpec(0, 1000), s.all());
    // Entries are compared through the text they produce. Bare numbers are bars, trailing words
    // are ignored, and unreadable text gives the 32 bar end instead of an empty result, so
    // dereferencing is fine here. A length that isn't in the table goes to a straight one, such as
    // 12 bar to 16 bar.
    const struct
    {
        const char* text;
        const char* division;
    } straight[] = {
        {"bar", "bar"},        {"1", "bar"},         {"2", "2 bar"},   {"2 bar", "2 bar"},
        {"1/4", "1/4"},        {"1/4t", "1/4"},      {"1/4 T", "1/4"}, {"1/4.", "1/4"},
        {"300", "16 bar"},     {"16", "16 bar"},     {"4", "4 bar"},   {"1/256", "1/256"},
        {"32 bar", "32 bar"},  {"12 bar", "16 bar"}, {"fast", "fast"}, {"1/16 please", "1/16"},
        {"nothing", "32 bar"},
    };
    for (const auto& c : straight)
        EXPECT_EQ(textOf(rate, *parsed(rate, c.text)), c.division) << c.text;

    s.dotted.setNormalized(1.0);
    s.triplet.setNormalized(1.0);
    const struct
    {
        const char* text;
        const char* division;
    } all[] = {{"1/4 t", "1/4 t"},       {"1/4t", "1/4 t"},     {"1/4.", "1/4."},      {"1/4 .", "1/4."},
               {"16 bar t", "16 bar t"}, {"1/256t", "1/256 t"}, {"1.5 bar", "1.5 bar"}};
    for (const auto& c : all) {
        const auto x = parsed(rate, c.text);
        ASSERT_TRUE(x) << c.text;
        // The index is compared instead of the text, which pins the exact table entry.
        EXPECT_EQ(rate.divisionIndex(*x), lfoIndexOf(c.division)) << c.text;
    }
    EXPECT_EQ(parsed(rate, "25%"), 0.25);
}

TEST(TempoSyncParametersTest, FreeRateInHertz)
{
    Switches s(false);
    LFORateParameter rate("Rate", 4, rangeSpec(0, 1000), s.all());
    ASSERT_FALSE(rate.isSynced());
    // The number of decimals shrinks as the rate grows, from three at 0.005 Hz to none at 1000 Hz.
    const struct
    {
        double hz;
        const char* text;
    } texts[] = {{0.005, "0.005 Hz"}, {0.05, "0.05 Hz"}, {5.0, "5.0 Hz"}, {1000.0, "1000 Hz"}};
    for (const auto& c : texts)
        EXPECT_EQ(textOf(rate, c.hz / 1000.0), c.text) << c.hz;
    rate.setFixedDecimals(true);
    rate.setOmitHzSuffix(true);
    EXPECT_EQ(textOf(rate, 0.005), "5.000");

    // A time is read as the length of one cycle, so 2 s becomes 1 / 2 = 0.5 Hz.
    EXPECT_DOUBLE_EQ(rate.toPlain(*parsed(rate, "2 s")), 0.5);
    EXPECT_DOUBLE_EQ(rate.toPlain(*parsed(rate, "5")), 5.0);
    EXPECT_DOUBLE_EQ(rate.toPlain(*parsed(rate, "1/4")), 2.0);  // a quarter at 120 bpm

    rate.setTimesTenSwitch(&s.dotted);  // any switch will do
    // The switch must scale the maximum up by ten and, once off, restore it.
    s.dotted.setNormalized(1.0);
    EXPECT_EQ(rate.getMax(), 10000.0);
    s.dotted.setNormalized(0.0);
    EXPECT_EQ(rate.getMax(), 1000.0);
}

TEST(TempoSyncParametersTest, TimeDirectionRunsFromTheLongEnd)
{
    Switches s;
    LFOTimeParameter time("Delay", 6, rangeSpec(0, 10), s.all());
    EXPECT_EQ(textOf(time, 0.0), "Off");
    EXPECT_EQ(textOf(time, 1.0), "32 bar");
    EXPECT_DOUBLE_EQ(*parsed(time, "32 bar"), 1.0);
    // Counted from the opposite end, table entry 21 of 42 gives 1 - 21/42 = 0.5.
    EXPECT_DOUBLE_EQ(*parsed(time, "1/4"), 0.5);
    EXPECT_EQ(textOf(time, *parsed(time, "2")), "2 bar");

    FXLFORateParameter fxRate("Rate", rangeSpec(0, 20), &s.sync);
    EXPECT_EQ(fxRate.getInfo().id, 3u);
    EXPECT_EQ(textOf(fxRate, 0.0), "Off");
    EXPECT_EQ(textOf(fxRate, 1.0), "1/32");
    // This table has indices 0 to 30, so 0.5 is entry 15.
    EXPECT_EQ(textOf(fxRate, 0.5), "bar");
    EXPECT_EQ(textOf(fxRate, 17.0 / 30.0), "bar t");  // dotted and triplet lengths are always allowed

    DelayTimeParameter delay("Time", 7, rangeSpec(0, 2), &s.sync);
    EXPECT_EQ(textOf(delay, 0.5), "1/8");
    EXPECT_EQ(textOf(delay, 0.0), "fast");
    EXPECT_EQ(textOf(delay, 1.0 / 11.0), "1/256");
    EXPECT_EQ(textOf(delay, 1.0), "4 bar");

    BodeDelayTimeParameter bode("Time", 8, rangeSpec(0, 2), &s.sync);
    EXPECT_EQ(textOf(bode, 0.0), "1/256 t");
    EXPECT_EQ(textOf(bode, 1.0), "1.5 bar");

    // The one switch releases these parameters together. Position 0.125 of 0 to 2 s is 250 ms for
    // both delays, which differ only in their decimals.
    s.sync.setNormalized(0.0);
    EXPECT_EQ(textOf(delay, 0.125), "250.00 ms");
    EXPECT_EQ(textOf(bode, 0.125), "250 ms");
    EXPECT_EQ(textOf(time, 0.15), "1.5 s");
}

TEST(TempoSyncParametersTest, GrainLengthAndDensityModes)
{
    ScaledParameter mode("Mode", 9, rangeSpec(0, 2, 1, 2, 0.5));
    // No sync or other switch is passed, so the mode alone decides: 0 is free time, 1 is synced
    // and 2 is a percentage.
    GrainLengthParameter length("Length", 10, rangeSpec(0, 1), nullptr, nullptr, &mode);
    EXPECT_TRUE(length.isSynced());  // mode 1 at construction
    setPlain(mode, 2);
    EXPECT_EQ(length.getMode(), 2);
    EXPECT_FALSE(length.isSynced());
    EXPECT_EQ(textOf(length, 0.0), "5.00%");
    EXPECT_EQ(textOf(length, 0.5), "200%");
    EXPECT_DOUBLE_EQ(*parsed(length, "1000"), 1.0);
    // In this mode a percent sign means the displayed amount, not the position, so 200% is 0.5.
    EXPECT_DOUBLE_EQ(*parsed(length, "200%"), 0.5);
    EXPECT_DOUBLE_EQ(*parsed(length, "5"), 0.0);
    setPlain(mode, 0);
    EXPECT_EQ(textOf(length, 0.025), "25 ms");

    GrainDensityParameter density("Density", 11, rangeSpec(1, 100), nullptr, nullptr, &mode);
    setPlain(mode, 2);
    EXPECT_EQ(density.getMax(), 30.0);
    EXPECT_EQ(textOf(density, 0.5), "15.00 Grains");
    // With the maximum at 30 grains, 3 is 3 / 30 = 0.1.
    EXPECT_DOUBLE_EQ(*parsed(density, "3"), 0.1);
    setPlain(mode, 0);
    EXPECT_EQ(density.getMax(), 100.0);
    EXPECT_EQ(textOf(density, 0.0), "1.0 Hz");
    setPlain(mode, 1);
    EXPECT_EQ(textOf(density, 1.0), "fast");
}

TEST(TempoSyncParametersTest, ClipAndArpRates)
{
    Switches s;
    ClipRateParameter clip("Rate", 12, rangeSpec(0, 1), s.all());
    EXPECT_EQ(clip.getInfo().flags, 18);
    EXPECT_FALSE(clip.isDottedAllowed());
    EXPECT_EQ(textOf(clip, 0.0), "1/128x");
    EXPECT_EQ(textOf(clip, 1.0), "fast");
    EXPECT_DOUBLE_EQ(clip.toPlain(0.0), 1.0 / 128.0);
    // Three entries make one doubling: starting from 1/128, entry 21 is 2^7 times as fast, which
    // is normal speed.
    EXPECT_DOUBLE_EQ(clip.toPlain(21.0 / 42.0), 1.0);
    EXPECT_EQ(textOf(clip, *parsed(clip, "2x")), "2x");
    EXPECT_EQ(textOf(clip, *parsed(clip, "16")), "16x");
    EXPECT_EQ(textOf(clip, *parsed(clip, "12")), "8x");  // "12x" is a dotted position

    s.sync.setNormalized(0.0);
    // Without sync the scale runs downwards from 1 s at position 0, so a higher position means a
    // shorter time.
    EXPECT_DOUBLE_EQ(clip.toPlain(0.5), 0.1);
    EXPECT_EQ(textOf(clip, 0.5), "100 ms");
    EXPECT_EQ(textOf(clip, 0.6), "64.0 ms");
    EXPECT_EQ(textOf(clip, 0.0), "1.0 s");
    EXPECT_DOUBLE_EQ(clip.toNormalized(0.1), 0.5);

    Switches free(false);
    ScaledParameter mode("Mode", 13, rangeSpec(0, 19, 1, 19));
    ArpRateParameter arp("Rate", 14, rangeSpec(0, 440), free.all(), &mode);
    EXPECT_FALSE(arp.isStepMode());
    EXPECT_EQ(arp.getMax(), 440.0);
    EXPECT_EQ(textOf(arp, 1.0), "440.0 Hz");
    // The free rate follows the fourth power of the position: 440 * 0.5^4 = 27.5 Hz.
    EXPECT_EQ(textOf(arp, 0.5), "27.5 Hz");
    EXPECT_EQ(textOf(arp, 0.2), "0.7 Hz");
    EXPECT_EQ(textOf(arp, 0.1), "0.04 Hz");
    EXPECT_NEAR(arp.toNormalized(27.5), 0.5, 1e-12);

    // Step mode replaces the hertz scale with the time scale of the clip rate, where 0.5 is 100
    // ms.
    setPlain(mode, 3);
    EXPECT_TRUE(arp.isStepMode());
    EXPECT_EQ(arp.getMax(), 1.0);
    EXPECT_EQ(textOf(arp, 0.5), "100 ms");
    free.sync.setNormalized(1.0);
    EXPECT_EQ(textOf(arp, 0.0), "bar");
    EXPECT_EQ(textOf(arp, 1.0), "1/256");  // the last two steps are dotted and triplet positions
    free.triplet.setNormalized(1.0);
    // With triplets allowed the end shows its own length: 2/3 of 1/256 is 1/384.
    EXPECT_EQ(textOf(arp, 1.0), "1/384");
    // The step table begins at clip-rate entry 15, not at entry 0.
    EXPECT_DOUBLE_EQ(arp.toPlain(0.0), clipRateToBeats(15, false, false));
}

TEST(TempoSyncParametersTest, EnvelopeTimesAndDivisions)
{
    NorvaParameter sync("Sync", 1, rangeSpec(0, 1, 1, 1));
    EnvTimeParameter time("Attack", 15, rangeSpec(0, 10), &sync);
    MessageRecorder recorder(time);
    EXPECT_EQ(textOf(time, 0.025), "250 ms");
    EXPECT_EQ(textOf(time, 0.0005), "5.0 ms");
    EXPECT_DOUBLE_EQ(time.toPlain(*parsed(time, "1/4")), 0.5);

    sync.setNormalized(1.0);
    EXPECT_EQ(recorder.messages, std::vector<int32_t>{1});
    EXPECT_EQ(textOf(time, 0.0), "fast");
    EXPECT_EQ(textOf(time, 1.0), "32 bar");
    // Position 0.5 is entry 23 of 46: (23 - 1) div 3 = 7 gives 128 / 1024 = 1/8, and 4/3 of that
    // is 1/6, a quarter triplet.
    EXPECT_EQ(textOf(time, 0.5), "1/4 t");
    EXPECT_DOUBLE_EQ(*parsed(time, "1/4t"), 0.5);
    // Entry 27 gives 2^8 / 1024 = 1/4, and its place as third of the group makes it dotted.
    EXPECT_DOUBLE_EQ(*parsed(time, "1/4 ."), 27.0 / 46.0);
    EXPECT_DOUBLE_EQ(*parsed(time, "BAR"), 31.0 / 46.0);
    EXPECT_DOUBLE_EQ(*parsed(time, "fast", 0.5), 0.0);
    EXPECT_EQ(parsed(time, "1/3"), std::nullopt);
    EXPECT_EQ(parsed(time, "10%"), 0.1);

    // Entry i of the divisions is 2^((i - 1) div 3) / 1024 of a whole note, dotted or triplet.
    EXPECT_EQ(EnvTimeParameter::divisionName(46), "32 bar");
    EXPECT_EQ(EnvTimeParameter::divisionName(47), "");
}

TEST(ClipRateTest, BeatsAndSpeeds)
{
    EXPECT_EQ(clipRateName(0), "1/128x");
    EXPECT_EQ(clipRateName(42), "fast");
    EXPECT_EQ(clipRateName(43), "");
    EXPECT_DOUBLE_EQ(clipRateToBeats(21, false, false), 1.0);
    // Entry 23 needs the third argument for its 1.5. With only the second it drops to the 4/3 of
    // entry 22, and with neither to the 1.0 of entry 21.
    EXPECT_DOUBLE_EQ(clipRateToBeats(23, false, true), 1.5);
    EXPECT_DOUBLE_EQ(clipRateToBeats(23, true, false), 128.0 * 1.33333333333 / 128.0);
    EXPECT_DOUBLE_EQ(clipRateToBeats(23, false, false), 1.0);
    EXPECT_DOUBLE_EQ(clipRateToBeats(22, true, true), 1.33333333333);
    // The two functions must undo each other over the whole travel, ends included.
    for (double x : {0.0, 0.1, 0.25, 0.5, 0.6, 0.9, 1.0})
        EXPECT_NEAR(clipRateFromPercent(clipRateToPercent(x)), x, 1e-12) << x;
    // Input beyond the ends is clamped, and the scale is reversed: the largest percentage belongs
    // to position 0.
    EXPECT_EQ(clipRateToPercent(-1.0), 1000.0);
    EXPECT_EQ(clipRateFromPercent(0.01), 1.0);
    EXPECT_EQ(clipRateFromPercent(5000.0), 0.0);
}
