// LFO point modulation in a voice: the voice's LFOs play its own copies of the shapes, with the
// assigned points moved by the voice's bus values and the curve kept in x order and closed.
#include "tests/support/BinaryTempHome.h"

#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/QueuedMessage.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vst3;

namespace {

// The curve under test has x = 0, 0.25, 0.5, 0.75 and y = 0.2, 0.4, 0.6, 0.8, closed by a fifth
// point at (1, 0.2). The expected values in the tests are worked out from these numbers.
class VoicePointModulationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        // Makes the voices' own copies for LFO 2. Without them an assignment to that LFO moves
        // nothing and apply() would return null.
        dsp->preparePointShapes(1u << 2);
        voice = &dsp->voice(3);
        // Four points and the closing point at x = 1 with the first height.
        LFOCurveData& curve = dsp->lfo(2).curve;
        // The count leaves out the closing point, which is reached as index 4 in the playback
        // shape.
        curve.numPoints = 4;
        for (int32_t i = 0; i < 4; ++i) {
            curve.xVals[i] = 0.25 * i;
            curve.yVals[i] = 0.2 * (i + 1);
            curve.curveVals[i] = 0.5;
        }
        dsp->lfo(2).syncPlaybackCurve();
        LFOPathData& path = dsp->lfo(2).path;
        path.numPoints = 2;
        path.xVals[1] = 0.5;
        path.yVals[1] = 0.25;
        dsp->lfo(2).syncPlaybackCurve();
        // The buses read straight from the fixture's array, so writing busValues[5] is enough to
        // change what the voice sees. The array has 16 entries, which kNumLFOBuses must not
        // exceed.
        for (int32_t b = 0; b < VoiceModSources::kNumLFOBuses; ++b)
            voice->modSources().lfoBuses[static_cast<size_t>(b)].live().values = &busValues[b];
    }

    // One entry {bus, LFO, kind, point, coordinate} with bus 5 at e.
    const LFOPlaybackShape* apply(std::array<int32_t, 5> values, double e)
    {
        // The shape is computed afresh from the module's curve on each call, so offsets do not add
        // up from case to case. The returned pointer belongs to the voice and may be null.
        busValues[5] = e;
        LFOPointModAssignment entry;
        entry.values = values;
        voice->applyLFOPointModulation(&entry, 1);
        return voice->pointModulatedShape(2);
    }

    IPtr<NorvaDSP> dsp;
    Voice* voice = nullptr;
    double busValues[16] = {};
};

TEST_F(VoicePointModulationTest, PointsMoveWithinTheirNeighboursAndTheCurveStaysClosed)
{
    struct Case
    {
        const char* name;
        // Coordinate 0 is x, 1 is y and 2 is the bend.
        int32_t point, coordinate;
        double e;
        double expected;
    };
    // A positive bus value lowers y (0.6 - 0.25 = 0.35) but raises x and bend. Only the first
    // point's x counts double: 0.1 gives 0.2, and 0.4 would give 0.8 but stops at its neighbour,
    // 0.25. The closing point starts from x = 1 and the first point's height.
    const Case cases[] = {
        {"y of a middle point", 2, 1, 0.25, 0.6 - 0.25},
        {"y within 0..1", 2, 1, -0.9, 1.0},
        {"y of the closing point from the first", 4, 1, 0.1, 0.2 - 0.1},
        {"bend", 1, 2, 0.3, 0.8},
        {"bend within 0..1", 1, 2, -0.7, 0.0},
        {"x of the first point, doubled", 0, 0, 0.1, 0.2},
        {"x of the first point up to the next", 0, 0, 0.4, 0.25},
        {"x of the first point down to 0", 0, 0, -0.4, 0.0},
        {"x of a middle point", 2, 0, 0.1, 0.6},
        {"x of a middle point up to the next", 2, 0, 0.4, 0.75},
        {"x of a middle point down to the previous", 2, 0, -0.4, 0.25},
        {"x of the closing point from 1", 4, 0, -0.1, 0.9},
        {"x of the closing point down to the previous", 4, 0, -0.6, 0.75},
        {"x of the closing point stays at most 1", 4, 0, 0.3, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LFOPlaybackShape* shape = apply({5, 2, 0, c.point, c.coordinate}, c.e);
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->curve.lastPoint, 4);
        const double* values = c.coordinate == 0   ? shape->curve.x
                               : c.coordinate == 1 ? shape->curve.y
                                                   : shape->curve.bend;
        EXPECT_NEAR(values[c.point], c.expected, 1e-12);
        // Playback relies on x never running backwards, so the whole curve is checked, not just
        // the point that moved.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_LE(shape->curve.x[i], shape->curve.x[i + 1]) << i;
        EXPECT_EQ(voice->modSources().lfos[2].playbackOverride(), shape);
    }
}

TEST_F(VoicePointModulationTest, PathPointsMoveAndBadEntriesLeaveTheShape)
{
    const LFOPlaybackShape* shape = apply({5, 2, 1, 1, 1}, 0.5);
    ASSERT_NE(shape, nullptr);
    // Path points add the bus value to y, 0.25 + 0.5 = 0.75, where curve points subtract it.
    EXPECT_NEAR(shape->path.yVals[1], 0.75, 1e-12);
    EXPECT_NEAR(shape->path.xVals[1], 0.5, 1e-12);

    const LFOPlaybackShape& base = dsp->lfo(2).playback();
    // One field is out of range in each entry: bus 16 and -1, LFO 10, kind 2, coordinate 3, curve
    // point 5 after the closing point 4, and path point 2 where the last is 1.
    const std::array<int32_t, 5> skipped[] = {
        {16, 2, 0, 1, 1}, {-1, 2, 0, 1, 1}, {5, 10, 0, 1, 1}, {5, 2, 2, 1, 1},
        {5, 2, 0, 1, 3},  {5, 2, 0, 5, 1},  {5, 2, 1, 2, 1},
    };
    for (const auto& values : skipped) {
        SCOPED_TRACE(values[0] * 10000 + values[1] * 1000 + values[2] * 100 + values[3] * 10 + values[4]);
        const LFOPlaybackShape* own = apply(values, 0.5);
        const LFOPlaybackShape* played = voice->modSources().lfos[2].playbackOverride();
        // Two outcomes are accepted for a skipped entry: no shape of the voice's own, in which
        // case the LFO must have no override either, or a copy equal to the module's shape.
        if (own == nullptr) {
            EXPECT_EQ(played, nullptr);
            continue;
        }
        for (int32_t i = 0; i <= 4; ++i) {
            EXPECT_EQ(own->curve.x[i], base.curve.x[i]);
            EXPECT_EQ(own->curve.y[i], base.curve.y[i]);
        }
        EXPECT_EQ(own->path.yVals[1], base.path.yVals[1]);
    }
    // A bus value that is not a number moves nothing; an empty list gives the module's shape back.
    const LFOPlaybackShape* own = apply({5, 2, 0, 2, 1}, std::numeric_limits<double>::quiet_NaN());
    // The entry itself is valid, so the voice still makes its copy; just the offset is dropped. A
    // NaN written into a point would defeat the comparisons that keep the points in order.
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->curve.y[2], base.curve.y[2]);
    voice->applyLFOPointModulation(nullptr, 0);
    EXPECT_EQ(voice->pointModulatedShape(2), nullptr);
    EXPECT_EQ(voice->modSources().lfos[2].playbackOverride(), nullptr);
}

// The voices' copies are made only for the LFOs named so far; an entry naming another LFO moves
// nothing, and that LFO plays its module's shape.
TEST_F(VoicePointModulationTest, OnlyLFOsWithTheirCopiesMadeArePointModulated)
{
    EXPECT_EQ(dsp->pointShapesMade(), 1u << 2);
    EXPECT_TRUE(voice->hasPointShape(2));
    EXPECT_FALSE(voice->hasPointShape(3));
    // The entry for LFO 3, which has no copy yet, comes first, so this also shows that skipping it
    // does not end the loop before the valid one.
    LFOPointModAssignment entries[2];
    entries[0].values = {5, 3, 0, 1, 1};
    entries[1].values = {5, 2, 0, 1, 1};
    busValues[5] = 0.25;
    voice->applyLFOPointModulation(entries, 2);
    EXPECT_EQ(voice->pointModulatedShape(3), nullptr);
    EXPECT_EQ(voice->modSources().lfos[3].playbackOverride(), nullptr);
    ASSERT_NE(voice->pointModulatedShape(2), nullptr);

    // Bits add to those already made, so LFO 2 stays prepared although it is not named again. Bit
    // 12 matches no LFO and is dropped from the result.
    dsp->preparePointShapes((1u << 3) | (1u << 12));
    EXPECT_EQ(dsp->pointShapesMade(), (1u << 2) | (1u << 3));
    // The request goes to the processor, and each voice has to receive its copy, not just the one
    // under test.
    for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
        EXPECT_TRUE(dsp->voice(v).hasPointShape(3)) << v;
    voice->applyLFOPointModulation(entries, 2);
    ASSERT_NE(voice->pointModulatedShape(3), nullptr);
    EXPECT_EQ(voice->modSources().lfos[3].playbackOverride(), voice->pointModulatedShape(3));
}

}  // namespace
