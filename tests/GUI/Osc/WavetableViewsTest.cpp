// The wavetable views alone: the phase map and the warped cycle as tables of cases, the 2-D view's
// marker, band and brushes, the frame thumbnail, the 3-D stack and its current frame, and the
// start phase editor, all drawn into a recording context.
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WTDisplay3D.h"
#include "source/GUI/Osc/WTPhaseEdit.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace wt_views_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

// The points of a path's lines (its first subpath start included).
std::vector<CPoint> pathPoints(const CGraphicsPath& path)
{
    std::vector<CPoint> points;
    // Other element types are skipped. The start comes first, so in the warped cycles sample i is
    // found at index i + 1.
    for (const auto& e : path.getElements())
        if (e.type == CGraphicsPath::Element::kBeginSubpath || e.type == CGraphicsPath::Element::kLine)
            points.push_back(e.point);
    return points;
}

std::vector<double> sineCycle(size_t count)
{
    // The cycle stops one step short of its end, because the next sample would repeat sample 0.
    std::vector<double> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = std::sin(2. * std::numbers::pi * double(i) / double(count));
    return samples;
}

// --- The phase map -------------------------------------------------------------------------------

TEST(WTDisplayCurve, PhaseMapsFollowTheOscillator)
{
    std::vector<float> remap(WTDisplay::kRemapSize);
    // A square root curve is far from the identity, a quarter of the way in reading about a half,
    // so a mode that skipped the table would be noticed.
    for (size_t i = 0; i < remap.size(); ++i)
        remap[i] = float(std::sqrt(double(i) / 65535.));
    for (int32_t mode = warp::kBendPos; mode <= warp::kEvenOdd; ++mode)
        for (float knob : {0.1f, 0.5f, 0.9f})
            for (double p : {0.0, 0.1, 0.3, 0.5, 0.65, 0.999}) {
                // The oscillator's phaseWarp changes the phase in place, so expected starts as the
                // input phase. Both sides get the same converted amount, not the raw knob value,
                // which leaves the phase formula as the thing compared.
                const float a = warp::warpModeAmount(knob, mode);
                double expected = p;
                warp::phaseWarp(remap.data(), expected, a, mode);
                EXPECT_NEAR(WTDisplay::warpCurvePhase(p, a, mode, remap.data()), expected, 1e-6)
                    << "mode " << mode << " knob " << knob << " phase " << p;
            }
}

TEST(WTDisplayCurve, RemapAndQuantizeCases)
{
    std::vector<float> remap(WTDisplay::kRemapSize);
    for (size_t i = 0; i < remap.size(); ++i)
        remap[i] = 1.f - float(i) / 65535.f;
    // A constant table gives the same result whatever phase is looked up.
    const std::vector<float> constructed(WTDisplay::kRemapSize, 1.f / 65536.f);
    struct Case
    {
        int32_t mode;
        float a;
        const float* table;
        double phase;
        double expected;
    };
    // The remap index is cut down, not interpolated: 0.25 * 65535 is 16383.75, so entry 16383
    // gives about 0.750011, while interpolation would give 0.75 and miss the tolerance. At amount
    // 0 the phase passes unchanged. Quantize at 0 has two steps: 0.3 rounds to 0.5, and 0.8 rounds
    // up to 1, which wraps to 0. At 1 it has 1024 steps, so 0.3 becomes 307 / 1024. The last two
    // modes act on the sample value and leave the phase alone.
    const Case cases[] = {
        {warp::kRemap_1, 1.f, remap.data(), 0.25, 1. - double(std::floor(0.25 * 65535.)) / 65535.},
        {warp::kRemap_1, 1.f, constructed.data(), 0.7, 1. / 65536.},
        {warp::kRemap_1, 0.f, remap.data(), 0.7, 0.7},
        {warp::kQuantize, 0.f, nullptr, 0.3, 0.5},
        {warp::kQuantize, 0.f, nullptr, 0.8, 0.},
        {warp::kQuantize, 1.f, nullptr, 0.3, std::round(0.3 * 1024.) / 1024.},
        {warp::kFlip, 1.f, nullptr, 0.3, 0.3},
        {warp::kDistTube, 1.f, nullptr, 0.3, 0.3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WTDisplay::warpCurvePhase(c.phase, c.a, c.mode, c.table), c.expected, 1e-6)
            << "mode " << c.mode << " phase " << c.phase;
}

// --- The warped cycle ----------------------------------------------------------------------------

std::vector<CPoint> warpedPoints(const std::vector<double>& samples, int32_t mode1, float amount1,
                                 int32_t mode2, float amount2, bool stacked, float scale = 1.f,
                                 const float* remap = nullptr)
{
    // The fixed 0.1 values are the second argument of each warp, held constant because these tests
    // vary the mode and the amount.
    CGraphicsPath path;
    WTDisplay::buildWarpedWavePath(&path, samples, mode1, amount1, 0.1f, mode2, amount2, 0.1f, remap, stacked,
                                   scale);
    return pathPoints(path);
}

TEST(WTDisplayWarpedPath, BothWarpsOffDrawTheFrame)
{
    const auto samples = sineCycle(64);
    const auto N = double(samples.size());
    // With 64 samples the stacked path has a start and 63 lines, for samples 0 to 62. It slopes
    // downwards by 2 / 64 per sample: the peak at sample 16 lies at 1 - 1 + 0.5 = 0.5. Both knobs
    // stand at 0.5 to show that an amount has no effect without a mode.
    const auto stacked = warpedPoints(samples, warp::kNoWarp, 0.5f, warp::kNoWarp, 0.5f, true);
    ASSERT_EQ(stacked.size(), samples.size());  // the start and n lines
    EXPECT_EQ(stacked[0], CPoint(0., 1.));
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        EXPECT_DOUBLE_EQ(stacked[i + 1].x, double(i));
        EXPECT_NEAR(stacked[i + 1].y, 1. - float(samples[i]) + 2. * i / N, 1e-6) << i;
    }
    // The flat path has no slope and one more line, which closes it: 65 points for 64 samples. The
    // negative scale turns the wave upright for a y axis that grows downwards. The closing point
    // lies at x = 66 and holds the level of the last drawn sample.
    const auto flat = warpedPoints(samples, warp::kNoWarp, 0.f, warp::kNoWarp, 0.f, false, -20.f);
    ASSERT_EQ(flat.size(), samples.size() + 1);
    EXPECT_EQ(flat[0], CPoint(0., 0.));
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        EXPECT_NEAR(flat[i + 1].y, float(samples[i]) * -20., 1e-5) << i;
    EXPECT_EQ(flat.back().x, N + 2.);
    EXPECT_NEAR(flat.back().y, flat[flat.size() - 2].y, 1e-6);
}

TEST(WTDisplayWarpedPath, FlipAtOneInvertsEveryLaterSampleAndEndsAtZero)
{
    // A constant input means that a change in the path comes from the flip alone and not from the
    // shape of the wave. The closing point drops to 0 here, whereas the unwarped path holds its
    // last level.
    const std::vector<double> samples(32, 0.5);
    const auto points = warpedPoints(samples, warp::kFlip, 0.5f, warp::kNoWarp, 0.f, false);
    EXPECT_DOUBLE_EQ(points[1].y, 0.5);
    for (size_t i = 2; i + 1 < points.size(); ++i)
        EXPECT_DOUBLE_EQ(points[i].y, -0.5) << i;
    EXPECT_DOUBLE_EQ(points.back().y, 0.);
}

TEST(WTDisplayWarpedPath, PhaseWarpsAndDistortionsUseTheOscillatorsFunctions)
{
    const auto samples = sineCycle(256);
    // Phases are measured over n = 255, so phase 1 falls on the last sample. The warped phase
    // picks the nearest sample without blending: one that lands on 0.2 reads sample 51.
    const int32_t n = int32_t(samples.size()) - 1;
    for (int32_t mode = warp::kBendPos; mode <= warp::kQuantize; ++mode) {
        // Flip changes the sign of the sample and not its phase, so the lookup below would not
        // describe it. It has its own test.
        if (mode == warp::kFlip)
            continue;
        const float knob = 0.4f;
        const float a = warp::warpModeAmount(knob, mode);
        const auto points = warpedPoints(samples, mode, knob, warp::kNoWarp, 0.f, false);
        for (int32_t i = 0; i < n; i += 17) {
            const double p = WTDisplay::warpCurvePhase(double(i) / n, a, mode, nullptr);
            const auto k = size_t(std::lround(p * n));
            EXPECT_NEAR(points[size_t(i) + 1].y, float(samples[k]), 1e-6) << "mode " << mode << " i " << i;
        }
    }
    // Distortions go into the second warp slot here, so both slots are covered. They shape the
    // value at sample i and do not move the phase.
    for (int32_t mode = warp::kDistTube; mode <= warp::kDistSoftSat; ++mode) {
        const float knob = 0.7f;
        const float a = warp::warpModeAmount(knob, mode);
        const auto points = warpedPoints(samples, warp::kNoWarp, 0.f, mode, knob, false);
        for (int32_t i = 0; i < n; i += 13) {
            const float expected =
                warp::distortionShape(float(samples[size_t(i)]), warp::distortionTypeOfMode(mode), a);
            EXPECT_NEAR(points[size_t(i) + 1].y, expected, 1e-6) << "mode " << mode << " i " << i;
        }
    }
}

TEST(WTDisplayWarpedPath, NoNumberAnywhereDrawsOnTheCentreLine)
{
    // Samples and remap table are both bad at once, so a phase taken from either is bad too. C++
    // leaves the conversion of NaN to an integer undefined, so such a phase must be caught before
    // it becomes a sample index.
    std::vector<double> samples(16, std::nan(""));
    samples[3] = INFINITY;
    std::vector<float> remap(WTDisplay::kRemapSize, std::nanf(""));
    for (int32_t mode : {int32_t(warp::kRemap_1), int32_t(warp::kSelfPD), int32_t(warp::kEvenOdd)})
        for (const CPoint& p : warpedPoints(samples, mode, 1.f, warp::kSync, 0.5f, false, 1.f, remap.data()))
            EXPECT_TRUE(std::isfinite(p.y)) << mode;
}

// --- The base ------------------------------------------------------------------------------------

TEST(WTDisplayPosition, FrameCountsAtTheEdges)
{
    struct Case
    {
        int32_t frames;
        double position;
        int32_t index;
    };
    // The frame is position times count, taken just short of the full product and cut down.
    // Position 1 of 4 frames gives 3.99..., index 3, so the end stays inside the table. A negative
    // position counts by its size: -0.5 of 4 is just under 2, index 1. No frames at all gives
    // index 0. The large count shows that the shortfall still costs less than one frame there.
    const Case cases[] = {{0, 0.5, 0},  {1, 1., 0},     {4, 1., 3},
                          {4, -0.5, 1}, {257, 1., 256}, {1 << 20, 0.5, 524287}};
    for (const Case& c : cases) {
        WTDisplay2D view(CRect(0, 0, 100, 50), nullptr, 0);
        view.setTablePosition(c.position, c.frames);
        EXPECT_EQ(view.frameIndex, c.index) << c.frames;
        EXPECT_EQ(view.numFrames, c.frames);
    }
}

// --- The 2-D view --------------------------------------------------------------------------------

struct WTDisplay2DTest : ::testing::Test
{
    // The view sits away from the origin, so a coordinate that forgets the view's own offset shows
    // up in the checks. The listener supplies the named colours by which the tests recognise what
    // was drawn.
    WTDisplay2DTest()
    {
        listener.colours["YellowHilight"] = CColor(255, 255, 0, 255);
        listener.colours["WVF_PhaseRandomFillColor"] = CColor(250, 250, 0, 20);
        view = makeOwned<WTDisplay2D>(CRect(10, 20, 110, 70), &listener, 3);
    }
    std::vector<DrawRecord> drawn()
    {
        RecordingDrawContext context(CRect(0, 0, 200, 200));
        view->draw(&context);
        return context.getRecords();
    }
    // The comparison counts as 0 or 1, so n grows by one for each record that matches both
    // operation and colour.
    size_t countOf(const std::vector<DrawRecord>& records, DrawRecord::Op op, const CColor& colour)
    {
        size_t n = 0;
        for (const auto& r : records)
            n += r.op == op && r.color == colour;
        return n;
    }
    // An editor surface of 2048 pixels: one sample per pixel.
    void makeEditor()
    {
        // This replaces the fixture's view, so grid, brush and mirror are set after it. With a
        // height of 200 the value at y is 1 - y / 100: the top is 1, the middle 0 and the bottom
        // -1. A grid of four columns has 512 samples in each.
        view = makeOwned<WTDisplay2D>(CRect(0, 0, 2048, 200), &listener, 3);
        view->setIsTiny(false);
    }

    view_test::LogListener listener;
    SharedPointer<WTDisplay2D> view;
};

TEST_F(WTDisplay2DTest, PhaseMarkerAndItsRandomBand)
{
    const CColor marker(255, 255, 0, 255);
    const CColor band(250, 250, 0, 20);
    // Both values lie just outside the range from 0 up to but not including 1, and outside it no
    // marker is drawn.
    for (double phase : {1.0, -0.01}) {
        view->setPhase(phase);
        EXPECT_EQ(countOf(drawn(), DrawRecord::Op::Line, marker), 0u) << phase;
    }
    // The view is 100 pixels wide from x = 10, so the marker stands at 10 + 80 = 90. The band runs
    // to the right from there and wraps round, since the phase is cyclic, which makes two
    // rectangles.
    view->setPhase(0.8);
    view->setRandomPhase(0.5);  // 25 pixels from x = 90: 20 to the right edge, 5 from the left
    const auto records = drawn();
    ASSERT_EQ(countOf(records, DrawRecord::Op::Line, marker), 1u);
    std::vector<CRect> rects;
    for (const auto& r : records)
        if (r.op == DrawRecord::Op::Rect && r.color == band)
            rects.push_back(r.rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], CRect(90, 20, 110, 70));
    EXPECT_EQ(rects[1], CRect(10, 20, 15, 70));
}

TEST_F(WTDisplay2DTest, AClickOnTheOverviewAsksForThe3DView)
{
    CPoint where(20, 30);
    // A right click is left unhandled and reports no value, so the parent can still use it.
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    EXPECT_EQ(listener.log.text, "");
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kLButton)),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(listener.log.text, "1");
}

TEST_F(WTDisplay2DTest, TheShownFrameBlendsOnlyWhileInterpolating)
{
    std::vector<float> table(3 * WTDisplay::kFrameSize);
    // Integer division makes each frame constant: 0, 0.25 and 0.5. A blend of two frames can then
    // be read from a single sample.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = float(i / WTDisplay::kFrameSize) * 0.25f;
    table[5] = std::nanf("");
    view->setTablePosition(0.5, 3);  // frame 1.4999
    view->setTableData(table, {});
    EXPECT_FLOAT_EQ(view->frame[0], 0.25f);
    // The blend settings are plain fields, so the data is set again to have the shown frame worked
    // out with them. Position 0.5 of 3 frames is 1.4999985; its fraction moves 0.4999985 of the
    // way from 0.25 to 0.5.
    view->interpolate = true;
    view->interpolationAmount = 1.;
    view->setTableData(table, {});
    EXPECT_NEAR(view->frame[0], 0.25f + 0.25f * 0.4999985f, 1e-5);
    // The NaN sits in frame 0, so the position has to move there before it can appear in the shown
    // frame.
    view->setTablePosition(0., 3);
    view->setTableData(table, {});
    EXPECT_EQ(view->frame[5], 0.f);  // no number shows as 0
}

TEST_F(WTDisplay2DTest, BrushZeroOnAFourByFourGridPaintsAQuarterFlat)
{
    makeEditor();
    view->setGrid(4, 4);
    view->setBrush(0);
    view->drawAt(600., 80.);  // column 1, nearest row line 2 (y 100): the centre
    for (int32_t i = 512; i < 1024; ++i)
        ASSERT_FLOAT_EQ(view->frame[size_t(i)], 0.f) << i;
    // The order of the two strokes matters. Column 0 is painted second and covers samples 0 to 512
    // inclusive, so it overwrites the first sample of column 1, while 513 keeps the 0 from the
    // first stroke.
    view->drawAt(100., 10.);  // column 0, row line 0: the top
    EXPECT_FLOAT_EQ(view->frame[0], 1.f);
    EXPECT_FLOAT_EQ(view->frame[511], 1.f);
    EXPECT_FLOAT_EQ(view->frame[512], 1.f) << "the column's range ends on the next column's first sample";
    EXPECT_FLOAT_EQ(view->frame[513], 0.f);
}

TEST_F(WTDisplay2DTest, APencilStrokeJoinsSuccessivePoints)
{
    makeEditor();
    CPoint press(100, 100);
    // No brush is set, so this is the view's initial one.
    ASSERT_EQ(view->onMouseDown(press, CButtonState(kLButton)), kMouseEventHandled);
    CPoint move(300, 0);
    // The move jumps 200 pixels in one event. The samples between are filled in, so a fast drag
    // leaves no gaps: sample 200 is halfway and gets 0.5.
    view->onMouseMoved(move, CButtonState(kLButton));
    CPoint up(300, 0);
    view->onMouseUp(up, CButtonState());
    // From sample 100 at the centre to 300 at the top, in a straight line.
    EXPECT_NEAR(view->frame[100], 0.f, 1e-6);
    EXPECT_NEAR(view->frame[200], 0.5f, 1e-6);
    EXPECT_NEAR(view->frame[300], 1.f, 1e-6);
    EXPECT_EQ(view->frame[301], 0.f);
    // The stroke is one edit, with its value reports enclosed by a single begin and end.
    EXPECT_EQ(listener.log.text, "begin 0 0 0 end");
}

TEST_F(WTDisplay2DTest, BrushEightInTheLastColumnEndsAtSampleZero)
{
    makeEditor();
    for (size_t i = 0; i < view->frame.size(); ++i)
        view->frame[i] = 0.5f;
    // Sample 0 differs from the rest so that its value can be recognised at the far end of the
    // cycle.
    view->frame[0] = -1.f;
    view->setGrid(4, 4);
    view->setBrush(8);
    // 2000 / 512 lies in column 3, samples 1536 to 2047. There is no next column to run into, so
    // the ramp wraps and aims at sample 0. It falls from 0.5 to -1, and halfway, at 1792, it has
    // reached about -0.25.
    view->drawAt(2000., 50.);
    EXPECT_FLOAT_EQ(view->frame[1536], 0.5f);
    EXPECT_NEAR(view->frame[2047], -1.f, 1e-6);
    EXPECT_NEAR(view->frame[1792], -0.25f, 0.01f);
}

TEST_F(WTDisplay2DTest, MirrorMakesTheOtherHalfTheNegatedImage)
{
    makeEditor();
    view->mirror = true;
    view->setGrid(4, 4);
    view->setBrush(7);
    view->drawAt(300., 60.);
    // The second half is the first one reversed and negated: 1024 pairs with 1023, and 2047 with
    // 0. Equality is exact because negating a float does not round.
    for (size_t j = 0; j < 1024; ++j)
        ASSERT_EQ(view->frame[1024 + j], -view->frame[1023 - j]) << j;
    // A frame of zeros would pass the loop above, so this shows that the brush painted something.
    EXPECT_NE(view->frame[300], 0.f);
}

TEST_F(WTDisplay2DTest, OffsetAndNoiseBrushesRestWhileThePointerStaysLevel)
{
    makeEditor();
    // Both brushes respond to vertical movement, so a sideways drag across sample 600 must leave
    // it alone.
    for (int32_t brush : {10, 11}) {
        view->frame.fill(0.25f);
        view->setBrush(brush);
        CPoint press(500, 120);
        view->onMouseDown(press, CButtonState(kLButton));
        CPoint sideways(700, 120);
        view->onMouseMoved(sideways, CButtonState(kLButton));
        EXPECT_FLOAT_EQ(view->frame[600], 0.25f) << brush;
        CPoint up(700, 100);
        view->onMouseMoved(up, CButtonState(kLButton));
        view->onMouseUp(up, CButtonState());
        if (brush == 10) {
            // Moving up 20 of 200 pixels adds 20 * 2 / 200 = 0.2, as the full height spans the
            // values from -1 to 1. The other brush is checked just for resting.
            EXPECT_NEAR(view->frame[700], 0.25f + 20.f * 2.f / 200.f, 1e-6);
        }
    }
}

TEST(WaveformThumbTest, ValuesAndLabel)
{
    view_test::LogListener listener;
    auto thumb = makeOwned<WaveformThumb>(CRect(0, 0, 50, 64), &listener, 12);
    CPoint inside(10, 10);
    EXPECT_EQ(thumb->onMouseDown(inside, CButtonState(kLButton | kShift)),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    thumb->onMouseDown(inside, CButtonState(kLButton));
    // The thumb is 50 pixels wide from x = 0, so x = 80 is outside it, and the offset is counted
    // from the left edge. The flag lasts until the button is released.
    CPoint outside(80, 10);
    thumb->onMouseMoved(outside, CButtonState(kLButton));
    EXPECT_TRUE(thumb->draggedOutside);
    EXPECT_EQ(thumb->dragOffsetX, 80.);
    thumb->onMouseUp(outside, CButtonState());
    EXPECT_FALSE(thumb->draggedOutside);
    // One string covers the values of the whole sequence of events, their order included.
    EXPECT_EQ(listener.log.text, "1 0 3 2");

    RecordingDrawContext context(CRect(0, 0, 100, 100));
    thumb->draw(&context);
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "1");
}

// --- The 3-D view --------------------------------------------------------------------------------

struct WTDisplay3DTest : ::testing::Test
{
    // The current frame gets a colour of its own, by which currentPath picks it out from the other
    // things drawn.
    WTDisplay3DTest()
    {
        listener.colours["kMyYellowCColor"] = kCurrent;
        view = makeOwned<WTDisplay3D>(CRect(0, 0, 200, 100), &listener, 5);
    }
    void fill(int32_t frames)
    {
        table.assign(size_t(frames) * WTDisplay::kFrameSize, 0.f);
        // Frame f is constant at f / frames, so four frames hold 0, 0.25, 0.5 and 0.75. The frame
        // count is set before the data, and the view keeps its present position.
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = float(i / WTDisplay::kFrameSize) / float(frames);
        view->setTablePosition(view->position, frames);
        view->setTableData(table, {});
    }
    // The box of the current frame's stroked path as drawn (empty without one).
    CRect currentPath()
    {
        // Drawing also brings the stack up to date, so some tests call this for the drawing itself
        // and ignore the box.
        RecordingDrawContext context(CRect(0, 0, 300, 300));
        view->draw(&context);
        for (const auto& r : context.getRecords())
            if (r.op == DrawRecord::Op::Path && r.pathMode == CDrawContext::kPathStroked &&
                r.color == kCurrent)
                return r.rect;
        return {};
    }

    static constexpr CColor kCurrent{255, 255, 0, 255};
    view_test::LogListener listener;
    SharedPointer<WTDisplay3D> view;
    std::vector<float> table;
};

TEST_F(WTDisplay3DTest, StackCapAndOneFrameOffsets)
{
    fill(1);
    RecordingDrawContext context(CRect(0, 0, 300, 300));
    view->draw(&context);
    // With a single frame the steps still come out finite: 52 pixels up and 80 to the right.
    EXPECT_DOUBLE_EQ(view->frameStepY, 100. * -0.52);
    EXPECT_DOUBLE_EQ(view->frameStepX, 200. * 0.4);

    // A new frame count calls for a rebuild, which renderStack carries out and then clears the
    // flag. The stack holds at most 256 frames, so 300 are cut to that.
    view->setTablePosition(0., 300);
    EXPECT_TRUE(view->needsRebuild);
    EXPECT_TRUE(view->renderStack());
    EXPECT_EQ(view->numFrames, 256);
    EXPECT_FALSE(view->needsRebuild);
}

TEST_F(WTDisplay3DTest, TheStackIsRenderedOnlyWhenItsInputsChange)
{
    fill(4);
    RecordingDrawContext context(CRect(0, 0, 300, 300));
    view->draw(&context);
    EXPECT_FALSE(view->needsRender);
    // Moving through the table changes the current frame but not the stack behind it, so the
    // costly rendering is not repeated. Setting equal data again does not trigger it either.
    view->setTablePosition(0.7, 4);
    EXPECT_FALSE(view->needsRender);
    view->setTableData(table, {});
    EXPECT_FALSE(view->needsRender);
    // The change is made inside the same vector, so its address and size stay equal. The view has
    // to notice the contents.
    table[0] = 0.9f;
    view->setTableData(table, {});
    EXPECT_TRUE(view->needsRender);
}

TEST_F(WTDisplay3DTest, TheCurrentFrameFollowsTheInterpolation)
{
    fill(4);
    view->setTablePosition(0.4, 4);  // frame 1.599...
    // frameStepX is worked out as the stack is rendered, so one draw has to come before it is
    // read.
    RecordingDrawContext warm(CRect(0, 0, 300, 300));
    view->draw(&warm);
    const double fx = view->frameStepX;
    struct Case
    {
        bool interpolate;
        double amount;
        double m;
    };
    // The fraction is taken from the view's own position, about 0.6, so it carries the same
    // rounding as the drawing.
    const double h = double(view->framePosition) - 1.;
    // Without interpolation the path stands at the whole frame, 1. At amount 1 it follows the
    // position to about 1.6. At amount 0.5 it stands at 1.5, so the amount is not a plain factor,
    // which would give 1.3.
    const Case cases[] = {{false, 0., 1.}, {true, 1., 1. + h}, {true, 0.5, 1.5}};
    for (const Case& c : cases) {
        view->interpolate = c.interpolate;
        view->interpolationAmount = c.amount;
        const CRect box = currentPath();
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.left, c.m * fx + 14., 1e-6) << c.interpolate << " " << c.amount;
    }
}

TEST_F(WTDisplay3DTest, OnlyDrawableWarpsShapeTheCurrentFrame)
{
    fill(4);
    view->warpMode1 = 33;
    view->warpMode2 = 60;
    // The view is not dirty after a draw with these two modes.
    currentPath();
    EXPECT_FALSE(view->isDirty());
    // The fields are assigned directly, so it is the draw with a drawable warp that leaves the
    // view dirty.
    view->warpMode2 = warp::kBendPos;
    view->warpAmount2 = 0.5f;
    EXPECT_FALSE(currentPath().isEmpty());
    EXPECT_TRUE(view->isDirty());
}

TEST_F(WTDisplay3DTest, OnlyALeftClickPresses)
{
    CPoint where(10, 10);
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kRButton)), kMouseEventNotHandled);
    // The value is checked after the right click as well, since a press that was reported as
    // unhandled could still have changed it.
    EXPECT_EQ(view->getValue(), 0.f);
    EXPECT_EQ(view->onMouseDown(where, CButtonState(kLButton)),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(view->getValue(), 1.f);
    EXPECT_EQ(listener.log.text, "1");
}

// The stacks a musician sees, in the editor's colours: 256 frames sweeping from a sine to a
// bright, clipped shape with two interpolated frames, and 16 frames (wider outlines, the
// interpolated colour, one shade per frame), each with its current frame, at both zooms.
TEST(WTDisplay3DImage, TheStacksDrawAsTheGoldenImagesShowAtBothZooms)
{
    view_test::LogListener skin;
    skin.colours = {{"WVF_WavePlotColorA", {0x9b, 0xee, 0x5e, 0xff}},
                    {"WVF_WavePlotColorG1A", {0x2e, 0x6b, 0x3a, 0xc0}},
                    {"WVF_WavePlotColorG2A", {0x12, 0x2a, 0x20, 0x60}},
                    {"Wavetable3DInterpColor", {0x5a, 0x7a, 0x8c, 0xa0}},
                    {"ActiveHilight_G1_2d", {0xff, 0xd6, 0x50, 0x90}},
                    {"ActiveHilight_G2_2d", {0xff, 0xd6, 0x50, 0x20}},
                    {"CubeColorB", {0x6e, 0x72, 0x7c, 0xff}},
                    {"kMyYellowCColor", {255, 214, 80, 255}}};
    const CRect place(0, 0, 268, 99);
    std::vector<SharedPointer<WTDisplay3D>> views;
    for (const int32_t frames : {256, 16}) {
        CRect at = place;
        // The second view is placed one width to the right, so both stacks fit in one image.
        at.offset(place.getWidth() * double(views.size()), 0.);
        auto view = makeOwned<WTDisplay3D>(at, &skin, 1);
        std::vector<float> table(size_t(frames) * WTDisplay::kFrameSize);
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t i = 0; i < WTDisplay::kFrameSize; ++i) {
                // The drive clips the wave harder from frame to frame while the frequency factor
                // adds cycles. Of 256 frames, the first is a plain sine and the last has a drive
                // of about 7 and nearly 5 cycles; with 16 frames the last reaches about 1.2
                // cycles.
                const double drive = 1. + 6. * f / frames;
                const double phase = 2. * std::numbers::pi * i / WTDisplay::kFrameSize;
                table[size_t(f) * WTDisplay::kFrameSize + size_t(i)] =
                    float(std::clamp(drive * std::sin(phase * (1. + f / 64.)), -1., 1.));
            }
        view->setTablePosition(0.3, frames);
        // The flags hold one bit per frame in four 64-bit words. The first value sets bits 16 and
        // 17, the second bits 5 and 6, two neighbouring frames in both cases.
        view->setTableData(table, WTDisplay::FrameFlags{frames == 256 ? 0x30000ull : 0x60ull, 0, 0, 0});
        views.push_back(view);
    }
    // The same views are drawn at both zooms, so the second pass also covers a view that has
    // already rendered its stack at another scale.
    for (const double zoom : {1., 2.}) {
        auto context = COffscreenContext::create(CPoint(place.getWidth() * 2., place.getHeight()), zoom);
        ASSERT_TRUE(context);
        context->beginDraw();
        // Several of the colours are translucent, so an opaque background is needed for the
        // blended pixels to be repeatable.
        context->setFillColor(CColor(0x1b, 0x1f, 0x24, 255));
        context->drawRect(CRect(0, 0, place.getWidth() * 2., place.getHeight()), kDrawFilled);
        for (const auto& view : views)
            view->draw(context);
        context->endDraw();
        const auto image = vgui::testing::readImage(*context->getBitmap());
        EXPECT_EQ(vgui::testing::compareWithGolden(
                      zoom == 1. ? "norva-wt-3d-stacks" : "norva-wt-3d-stacks-200", image),
                  "");
    }
}

// --- The start phase editor ----------------------------------------------------------------------

struct WTPhaseEditTest : ::testing::Test
{
    WTPhaseEditTest() { edit = makeOwned<WTPhaseEdit>(CRect(10, 10, 112, 90), &log, 7); }
    // The count and the list of phases have to agree in size, so they are set together. The phases
    // also return to 0.
    void setVoices(int32_t count)
    {
        edit->voiceCount = count;
        edit->startPhases.assign(size_t(count), 0);
    }
    // Press and release without a move between them: the press alone has to set the phase.
    void drag(double x, double y, Modifiers modifiers)
    {
        MouseDownEvent down;
        down.clickCount = 1;
        down.buttonState = MouseEventButtonState(MouseButton::Left);
        down.mousePosition = CPoint(x, y);
        down.modifiers = modifiers;
        edit->onMouseDownEvent(down);
        MouseUpEvent up;
        edit->onMouseUpEvent(up);
    }

    view_test::ValueLog log;
    SharedPointer<WTPhaseEdit> edit;
};

TEST_F(WTPhaseEditTest, MarkerColoursOfTheMiddleRows)
{
    edit->centerColor = CColor(1, 2, 3, 255);
    edit->sideColor = CColor(4, 5, 6, 255);
    // An even count has two middle rows and an odd count one: rows 3 and 4 of 8, row 2 of 5.
    // Rectangles are drawn in row order, one per voice, so the index is the row.
    for (auto [count, middle] :
         {std::pair{8, std::vector<size_t>{3, 4}}, std::pair{5, std::vector<size_t>{2}}}) {
        setVoices(count);
        RecordingDrawContext context(CRect(0, 0, 200, 200));
        edit->draw(&context);
        const auto rects = context.recordsOf(DrawRecord::Op::Rect);
        ASSERT_EQ(rects.size(), size_t(count));
        for (size_t i = 0; i < rects.size(); ++i) {
            const bool isMiddle = std::find(middle.begin(), middle.end(), i) != middle.end();
            EXPECT_EQ(rects[i].color, isMiddle ? edit->centerColor : edit->sideColor)
                << count << " row " << i;
        }
    }
}

TEST_F(WTPhaseEditTest, SnappingRowsAndEnds)
{
    setVoices(4);
    const double top = 10.;
    struct Case
    {
        double x;
        double y;
        Modifiers modifiers;
        size_t row;
        int64_t phase;
    };
    const int64_t unit = WTPhaseEdit::kPhaseUnit;
    // Four voices share 80 pixels, so a row is 20 high, and a y above or below the view goes to
    // the first or last row. Shift snaps to quarters: 60 gives a half, and 90 gives three quarters
    // and not a full turn. Without keys the far right stops at unit - 1, since a full turn equals
    // phase 0. Shift with Control snaps to hundredths. With Alt the steps follow the voice count,
    // here four, so 60 lands on step 2.
    const Case cases[] = {
        {10. + 60., top + 5., ModifierKey::Shift, 0, unit / 2},
        {10. + 90., top + 25., ModifierKey::Shift, 1, unit / 4 * 3},
        {0., top + 45., ModifierKey::Shift, 2, 0},
        {500., top + 65., {}, 3, unit - 1},
        {-20., top - 30., {}, 0, 0},
        {10. + 50.,
         top + 300.,
         {ModifierKey::Shift, ModifierKey::Control},
         3,
         int64_t(double(unit) / 100. * 50.)},
        {10. + 60., top + 5., {ModifierKey::Shift, ModifierKey::Alt}, 0, unit / 4 * 2},
    };
    for (const Case& c : cases) {
        // The phases are reset for each case, so a result cannot come from the one before.
        setVoices(4);
        drag(c.x, c.y, c.modifiers);
        EXPECT_EQ(edit->startPhases[c.row], c.phase) << c.x << ", " << c.y;
    }
    EXPECT_NE(log.text.find("begin"), std::string::npos);
}

TEST_F(WTPhaseEditTest, AltWithOneVoiceDrawsNoDividerAndGivesPhaseZero)
{
    setVoices(1);
    drag(10. + 80., 20., ModifierKey::Alt);
    // Steps are one per voice with Alt, so a single voice has just the step at 0, even for a press
    // far to the right. A division into one part has no inner lines to draw.
    EXPECT_EQ(edit->startPhases[0], 0);
    EXPECT_TRUE(edit->altHeld);
    RecordingDrawContext context(CRect(0, 0, 200, 200));
    edit->draw(&context);
    EXPECT_TRUE(context.recordsOf(DrawRecord::Op::Line).empty());

    setVoices(0);
    // The flag outlasts the release, so it is put back by hand to get the ordinary grid: three
    // lines, which split the width into quarters.
    edit->altHeld = false;
    RecordingDrawContext empty(CRect(0, 0, 200, 200));
    edit->draw(&empty);
    EXPECT_EQ(empty.recordsOf(DrawRecord::Op::Line).size(), 3u);
    EXPECT_TRUE(empty.recordsOf(DrawRecord::Op::Rect).empty());
    log.text.clear();
    // With no voices there is no row to hit and no phase to write, so the press must end without a
    // report.
    drag(50., 20., {});
    EXPECT_EQ(log.text, "");
}

}  // namespace wt_views_test
