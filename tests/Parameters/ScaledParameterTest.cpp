/*
 * Checks how a parameter turns a normalized position from 0 to 1 into a plain value and a text,
 * and how typed text becomes a position again. Apart from one shared gain formatter, the tests
 * build their parameters locally, so nothing carries over between them. Inside a test the order
 * matters, because a label, precision, tempo or display switch set earlier changes what later
 * lines expect. Text that holds nothing usable comes back as an empty optional, while numbers
 * outside the range are clamped to its ends.
 */
#include "ParamTestSupport.h"

#include "source/Parameters/GainParameter.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/TimeParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ScaledParameterTest, ContinuousRangeTextsAndEntries)
{
    ScaledParameter param("Amount", 1, rangeSpec(0, 100));
    param.setPrecision(0);
    EXPECT_DOUBLE_EQ(param.toPlain(0.5), 50.0);
    EXPECT_EQ(textOf(param, 0.5), "50");
    EXPECT_EQ(parsed(param, "75"), 0.75);
    // The number is picked out of the surrounding words: 20 of 0 to 100 is 0.2.
    EXPECT_EQ(parsed(param, "about 20 units"), 0.2);
    EXPECT_EQ(parsed(param, "200"), 1.0);
    EXPECT_EQ(parsed(param, "-3"), 0.0);
    EXPECT_EQ(parsed(param, "50%"), 0.5);
    EXPECT_EQ(parsed(param, "none"), std::nullopt);

    ScaledParameter reversed("Reversed", 2, rangeSpec(100, 0));
    EXPECT_DOUBLE_EQ(reversed.toPlain(0.0), 100.0);
    // With the ends swapped the same formula still holds: (25 - 100) / (0 - 100) = 0.75.
    EXPECT_DOUBLE_EQ(*parsed(reversed, "25"), 0.75);

    ScaledParameter curved("Curved", 3, rangeSpec(0, 1, 2));
    // The third range value is an exponent: 0.5 squared is 0.25, and the square root leads back.
    EXPECT_DOUBLE_EQ(curved.toPlain(0.5), 0.25);
    EXPECT_DOUBLE_EQ(curved.toNormalized(0.25), 0.5);
    EXPECT_EQ(curved.toNormalized(-1.0), 0.0);  // the root of a negative value is no number
}

TEST(ScaledParameterTest, SteppedRangeCountsWholeStepsAboveTheMinimum)
{
    ScaledParameter param("Octave", 1, rangeSpec(-2, 2, 1, 4));
    param.setShowPlusSign(true);
    EXPECT_EQ(param.toPlain(0.0), -2.0);
    EXPECT_EQ(param.toPlain(0.2), -1.0);
    EXPECT_EQ(param.toPlain(1.0), 2.0);
    EXPECT_EQ(textOf(param, 0.0), "-2");
    EXPECT_EQ(textOf(param, 1.0), "+2");
    EXPECT_EQ(textOf(param, 0.5), "0");
    // An entry is cut down to whole steps, not rounded: 1.7 lies 3.7 above -2, which counts as 3
    // of 4 steps, so 0.75. Rounding would give 1.0.
    EXPECT_EQ(parsed(param, "1.7"), 0.75);
    param.setDisplayDigits(3);
    EXPECT_EQ(textOf(param, 1.0), " +2");
}

TEST(ScaledParameterTest, ALabelReplacesOnlyItsExactValue)
{
    ScaledParameter param("Offset", 1, rangeSpec(0, 1));
    param.addValueLabel(0.0, "Off");
    param.addValueLabel(0.0, "None");  // replaces the text
    // A null label leaves the value without one, so the number is shown below.
    param.addValueLabel(1.0, nullptr);
    EXPECT_EQ(textOf(param, 0.0), "None");
    EXPECT_EQ(textOf(param, 0.0001), "0.0001");
    EXPECT_EQ(textOf(param, 1.0), "1.0000");
    EXPECT_EQ(parsed(param, "None"), std::nullopt);  // labels are never parsed
}

TEST(LogParameterTest, GeometricMapping)
{
    LogParameter param("Freq", 1, rangeSpec(20, 20000));
    // Halfway is the geometric mean of the ends: 20 times the square root of 1000 is about 632.46.
    EXPECT_NEAR(param.toPlain(0.5), 632.4555, 1e-3);
    EXPECT_NEAR(param.toNormalized(632.4555), 0.5, 1e-6);
    EXPECT_EQ(param.toNormalized(10.0), 0.0);
    EXPECT_EQ(param.toNormalized(1e6), 1.0);
}

TEST(ListParameterTest, ItemsByIndexAndName)
{
    ListParameter param("Shape", 1, rangeSpec(0, 2, 1, 2));
    std::vector<std::string> items{"Sine", "Saw", "Square"};
    param.assignItems(items);
    // assignItems takes the caller's strings over and leaves the vector empty, so it can't be
    // reused afterwards.
    EXPECT_TRUE(items.empty());
    // Three items share the travel equally: 0.66 * 3 = 1.98 selects item 1, while 0.67 * 3 = 2.01
    // selects item 2.
    EXPECT_EQ(textOf(param, 0.66), "Saw");
    EXPECT_EQ(textOf(param, 0.67), "Square");
    EXPECT_EQ(parsed(param, "square"), 1.0);
    // Only item names count as entries, so neither an index nor a percentage is accepted.
    EXPECT_EQ(parsed(param, "2"), std::nullopt);
    EXPECT_EQ(parsed(param, "50%"), std::nullopt);
    EXPECT_EQ(param.toNormalized(5.0), 1.0);

    param.setItems({"Sine", ""});
    EXPECT_EQ(textOf(param, 0.5), "");  // an empty item
    EXPECT_EQ(textOf(param, 1.0), "");  // beyond the items
}

TEST(TimeParameterTest, SecondsAndMillisecondsTexts)
{
    TimeParameter param("Time", 1, rangeSpec(0, 10));
    // The switch to seconds follows the rounded text: 0.9995 s would round to 1000 ms and so shows
    // as 1.00 s, while 0.99949 s still rounds to 999 ms.
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        {0.25, "250 ms"}, {1.5, "1.50 s"}, {0.9995, "1.00 s"}, {0.99949, "999 ms"}, {9.876, "9.88 s"}};
    for (const auto& c : cases)
        EXPECT_EQ(textOf(param, c.seconds / 10.0), c.text) << c.seconds;
    param.setMsDisplay(false);
    EXPECT_EQ(textOf(param, 0.025), "0.25 s");
    param.addValueLabel(0.0, "Off");
    EXPECT_EQ(textOf(param, 0.0), "Off");
}

TEST(TimeParameterTest, EntriesInSecondsMillisecondsAndNoteLengths)
{
    TimeParameter param("Time", 1, rangeSpec(0, 10));
    const auto seconds = [&](const char* text) -> std::optional<double> {
        const auto x = parsed(param, text);
        if (!x)
            return std::nullopt;
        return param.toPlain(*x);
    };
    // At the initial tempo a quarter lasts 0.5 s, which means 120 bpm. A dot makes it 0.75 s, and
    // an eighth triplet is 0.25 * 2 / 3 = 1/6 s. A bare 250 means milliseconds, and 20 s is
    // clamped to the 10 s maximum.
    const struct
    {
        const char* text;
        double seconds;
    } cases[] = {
        {"1/4", 0.5},     {"1/4d", 0.75}, {"1/4 .", 0.75}, {"1/8t", 1.0 / 6.0}, {"250", 0.25},
        {"250 ms", 0.25}, {"2 s", 2.0},   {"2S", 2.0},     {"3/4", 1.5},        {"20 s", 10.0},
    };
    for (const auto& c : cases) {
        const auto v = seconds(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_NEAR(*v, c.seconds, 1e-9) << c.text;
    }
    EXPECT_EQ(seconds("1/0"), std::nullopt);
    EXPECT_EQ(seconds("1/-4"), std::nullopt);
    EXPECT_EQ(seconds("quarter"), std::nullopt);
    // A percentage is a position in the range, not a time.
    EXPECT_EQ(parsed(param, "10%"), 0.1);

    param.setTempo(60.0);
    EXPECT_NEAR(*seconds("1/4"), 1.0, 1e-9);
    param.setMsDisplay(false);
    EXPECT_NEAR(*seconds("2"), 2.0, 1e-9);  // a bare number is seconds now
}

TEST(GainParameterTest, LevelsInDecibels)
{
    GainParameter gain("Gain", 1, rangeSpec(0, 1), -std::numeric_limits<double>::infinity(), 0.0, 1.0, false);
    EXPECT_EQ(textOf(gain, 0.0), "-\u221E dB");
    EXPECT_EQ(textOf(gain, 1.0), "0.0 dB");
    EXPECT_EQ(textOf(gain, 0.5), "-6.0 dB");
    // With 0 dB as the top, the sign may be left out and 6 is read as -6. The boost range below
    // reaches above 0 dB and keeps positive entries positive.
    EXPECT_DOUBLE_EQ(*parsed(gain, "6"), *parsed(gain, "-6"));
    EXPECT_NEAR(*parsed(gain, "-6.0206"), 0.5, 1e-4);
    EXPECT_EQ(parsed(gain, "25 %"), 0.25);
    EXPECT_EQ(parsed(gain, "loud"), std::nullopt);

    GainParameter percent("Gain", 2, rangeSpec(0, 1), -std::numeric_limits<double>::infinity(), 0.0, 1.0,
                          true);
    EXPECT_EQ(textOf(percent, 0.5), " 50% [-6.0 dB]");

    GainParameter boost("Boost", 3, rangeSpec(0, 1), -12.0, 12.0, 1.0, false);
    boost.setShowPlusSign(true);
    EXPECT_EQ(textOf(boost, 1.0), "+12.0 dB");
    EXPECT_EQ(parsed(boost, "30"), 1.0);   // clamped to the top
    EXPECT_EQ(parsed(boost, "-30"), 0.0);  // and to the bottom

    const GainParameter& shared = GainParameter::sharedLevelFormatter();
    EXPECT_EQ(&shared, &GainParameter::sharedLevelFormatter());
    EXPECT_EQ(shared.getInfo().id, static_cast<vst3::ParamID>(-1));
    EXPECT_EQ(textOf(shared, 0.0), "-\u221E dB");
    // 0.5 cubed is 0.125, and 20 * log10(0.125) is about -18.1.
    EXPECT_EQ(textOf(shared, 0.5), "-18.1 dB");  // the cube of one half
    EXPECT_EQ(textOf(shared, 1.0), "0.0 dB");

    GainParameter inverted("Cut", 4, rangeSpec(0, 1), 0.0, -24.0, 1.0, false);
    EXPECT_EQ(textOf(inverted, 0.0), "0.0 dB");
    EXPECT_EQ(textOf(inverted, 1.0), "-24.0 dB");
    // The level falls as the position rises, so the lowest level belongs to position 1.
    EXPECT_NEAR(*parsed(inverted, "-24"), 1.0, 1e-12);
}
