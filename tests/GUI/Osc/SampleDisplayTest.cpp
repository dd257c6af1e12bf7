// The sample display alone in a frame: hit testing, zoom limits, snapping (zero crossings, loop
// match sizes and result, slices), slice editing with Alt, marker drags with pushes and clamps,
// the loop reset gesture, auto slices and what a draw shows for playheads and empty samples.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/GUI/Views/SampleDisplay.h"
#include "source/GUI/Views/SamplePeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace sample_display_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

// The two colours differ in every channel and the playhead's alpha is 200, so a recorded line can
// be traced to what drew it, and a faded copy of the playhead told from the full one.
constexpr CColor kPlayheadColour{1, 2, 3, 200};
constexpr CColor kFlagColour{4, 5, 6, 255};

// What the view tells its page: "begin", "end", and "target:value" for each value.
struct GestureLog : IControlListener
{
    std::vector<std::string> events;
    // A dragged slice takes precedence and is logged as 100 plus its index, so slice 0 reads
    // "100:..." and can't be mistaken for a marker target such as 2 or 3. The cast result is used
    // at once, so only a SampleDisplay may report here.
    void valueChanged(CControl* control) override
    {
        auto* view = dynamic_cast<SampleDisplay*>(control);
        char text[64];
        const int32_t target =
            view->getDraggedSlice() >= 0 ? 100 + view->getDraggedSlice() : view->getDragTarget();
        // Four decimals hide floating-point noise, which lets the tests compare events as whole
        // strings.
        std::snprintf(text, sizeof(text), "%d:%.4f", target, view->getDragValue());
        events.push_back(text);
    }
    void controlBeginEdit(CControl*) override { events.push_back("begin"); }
    void controlEndEdit(CControl*) override { events.push_back("end"); }
};

// The display finds its gesture listener through getSubController, so the page hands out its log
// there while the base class serves as the view's listener and colour source.
struct Page : view_test::LogListener
{
    GestureLog gestures;
    IControlListener* getSubController() override { return &gestures; }
};

// Frames of a sine with the period in frames.
std::shared_ptr<std::vector<float>> sine(int32_t frames, double period)
{
    auto data = std::make_shared<std::vector<float>>(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        (*data)[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / period));
    return data;
}

// A 400 × 100 display at (10, 20) holding a sample, markers shown, loop on.
struct Framed
{
    Framed() : view(harness.add(new SampleDisplay(CRect(10, 20, 410, 120), &page, 7)))
    {
        page.colours["_SamplePlayHead"] = kPlayheadColour;
        page.colours["_SampleFlags"] = kFlagColour;
        // 40000 frames at a period of 100 hold 400 whole cycles; the snapping test relies on both
        // numbers.
        load(sine(40000, 100.0));
        view->setMarkersVisible(true);
        view->setLoopMode(1);
        view->setMarkers(0.1, 0.9, 0.3, 0.6);
    }
    void load(std::shared_ptr<std::vector<float>> data)
    {
        samples = data;
        // The info carries the shared pointer next to the raw frame pointer, and the frame count
        // is narrowed to 32 bits.
        view->setSampleInfo({data, data->data(), nullptr, static_cast<int32_t>(data->size())}, "name");
    }
    // The window point over a position (markers use the width less one pixel).
    CPoint at(double position, double y = 80) const { return CPoint(view->markerX(position), y); }
    std::vector<std::string>& events() { return page.gestures.events; }

    // The order of these members matters: the constructor passes the page and the harness into the
    // view, so both must exist first. Destruction runs backwards, so the harness goes before the
    // page that its view points to.
    Page page;
    FrameHarness harness{{500., 200.}};
    SampleDisplay* view;
    std::shared_ptr<std::vector<float>> samples;
};

// Compares the whole colour, alpha included, so the playhead's faded lines are not counted here.
size_t linesIn(const RecordingDrawContext& context, const CColor& colour)
{
    size_t n = 0;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Line))
        n += r.color == colour;
    return n;
}

TEST(SampleDisplay, WithoutFramesNothingIsHitSnappedOrMarked)
{
    Framed f;
    f.view->clearSampleInfo();
    f.view->setSnapMode(SampleDisplay::kSnapZero);
    EXPECT_EQ(f.view->hitTest(f.at(0.1), false), SampleDisplay::kNoTarget);
    // With no frames to search, the position has to come back unchanged.
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.3, 0.0), 0.3);
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    // Frame 10 is not negative, so if no playhead line appears below, it is because the sample is
    // missing and not because the playhead is hidden.
    f.view->setPlayhead(10);
    f.view->drawWaveform(&context);
    f.view->draw(&context);
    EXPECT_EQ(linesIn(context, kPlayheadColour), 0u);
    EXPECT_TRUE(context.recordsOf(DrawRecord::Op::Polygon).empty()) << "no flags";

    // One and two frames, and frames that are no number, snap and draw without harm.
    for (const std::vector<float>& data : {std::vector<float>{0.5f}, std::vector<float>{-1.f, 1.f},
                                           std::vector<float>(64, std::numeric_limits<float>::quiet_NaN())}) {
        f.load(std::make_shared<std::vector<float>>(data));
        for (int32_t mode = 1; mode <= 4; ++mode) {
            f.view->setSnapMode(mode);
            const double p = f.view->snapPosition(0.5, 0.2);
            // A NaN fails both comparisons, so this also catches a division by the last frame
            // index, which is 0 for a single frame.
            EXPECT_TRUE(p >= 0.0 && p <= 1.0) << data.size() << " mode " << mode << ": " << p;
        }
        RecordingDrawContext again(CRect(0, 0, 500, 200));
        f.view->drawWaveform(&again);
        // Checks each recorded point, since a NaN frame could otherwise travel through the peaks
        // into the drawn heights.
        for (const auto& r : again.getRecords())
            for (const CPoint& point : r.points)
                EXPECT_TRUE(std::isfinite(point.y));
    }
}

// The block summary finds what reading every frame finds: the same extremes and the same last one.
TEST(SamplePeaks, ScansLikeEveryFrameWouldBeRead)
{
    // The 37 extra frames mean the data does not end at the fortieth block's edge.
    const int64_t frames = 40 * SamplePeaks::kBlock + 37;
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    uint32_t seed = 12345;
    for (int64_t i = 0; i < frames; ++i) {
        // A fixed seed and unsigned wrap-around give the same sequence on each run. The remainder
        // 0 to 2000 maps to -1 to 1, for example 1000 to 0.
        seed = seed * 1664525u + 1013904223u;
        left[static_cast<size_t>(i)] = static_cast<float>(seed % 2001) / 1000.f - 1.f;
        // Each 97th right frame, from frame 0 on, is NaN, so the scans must agree on how they
        // treat such frames too.
        right[static_cast<size_t>(i)] = (i % 97 == 0) ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
    }
    // Only the first object is built; the second stays empty and so serves as the plain reading to
    // compare with.
    SamplePeaks summary, none;
    summary.build(left.data(), right.data(), frames);
    ASSERT_TRUE(summary.built());
    // The starts sit on and beside multiples of 256, and the lengths run from nothing to thousands
    // of frames, so ranges begin and end both on and off such edges.
    for (int64_t from : {int64_t(0), int64_t(1), int64_t(255), int64_t(256), int64_t(1000)})
        for (int64_t length : {int64_t(0), int64_t(3), int64_t(511), int64_t(512), int64_t(5000)}) {
            // The end is itself a valid index, hence the clamp to the last frame; length 0 gives a
            // range whose two ends are equal.
            const int64_t to = std::min(frames - 1, from + length);
            float lowA, highA, lowB, highB;
            bool lastA, lastB;
            summary.scan(left.data(), right.data(), frames, from, to, lowA, highA, lastA);
            none.scan(left.data(), right.data(), frames, from, to, lowB, highB, lastB);
            // Exact equality is right here, since an extreme is one of the frames' own values and
            // involves no rounding.
            EXPECT_EQ(lowA, lowB) << from << " " << length;
            EXPECT_EQ(highA, highB) << from << " " << length;
            EXPECT_EQ(lastA, lastB) << from << " " << length;
        }
}

TEST(SampleDisplay, ZoomStaysWithinItsBounds)
{
    Framed f;
    // The turns build on one another: huge ones run into a limit, and the small ones then start
    // from there.
    for (double delta : {1e6, -1e6, 0.4, -0.4, 1e6}) {
        f.harness.wheel(CPoint(300, 60), 0, delta, Modifiers{ModifierKey::Control});
        EXPECT_GE(f.view->getZoomWidth(), 1.0 / 4096.0) << delta;
        EXPECT_LE(f.view->getZoomWidth(), 1.0) << delta;
        EXPECT_GE(f.view->getZoomStart(), 0.0);
        // Start and width are rounded separately, so their sum may pass 1 by a hair.
        EXPECT_LE(f.view->getZoomStart() + f.view->getZoomWidth(), 1.0 + 1e-12);
    }
    // Dragging down on empty ground zooms in, at most to the limit; up zooms out to the whole.
    f.view->setLoopMode(0);
    // x 200 lies at 190 / 400 = 0.475, between the loop markers at 0.3 and 0.6, which is why the
    // loop is switched off first. Row 119 is the last one inside the view.
    f.harness.drag(CPoint(200, 20), CPoint(200, 119), 20);
    EXPECT_LT(f.view->getZoomWidth(), 1.0);
    for (int i = 0; i < 10; ++i)
        f.harness.drag(CPoint(200, 20), CPoint(200, 119), 20);
    // The limit must be met exactly, however many drags follow; it shows about 10 of the 40000
    // frames.
    EXPECT_DOUBLE_EQ(f.view->getZoomWidth(), 1.0 / 4096.0);
    for (int i = 0; i < 12; ++i)
        f.harness.drag(CPoint(200, 119), CPoint(200, 20), 2);
    EXPECT_DOUBLE_EQ(f.view->getZoomWidth(), 1.0);
    EXPECT_DOUBLE_EQ(f.view->getZoomStart(), 0.0);
}

TEST(SampleDisplay, LoopMatchSizeFollowsTheWindow)
{
    struct Case
    {
        int32_t frames;
        int32_t size;
    };
    // The expected size is the visible frame count over 128, rounded down to a power of two and
    // held between 2048 and 16384. 2^19 / 128 = 4096, while one frame fewer falls back to 2048,
    // and 2^26 stops at 16384.
    for (const Case& c : {Case{0, 2048}, Case{1000, 2048}, Case{(1 << 19) - 1, 2048}, Case{1 << 19, 4096},
                          Case{1 << 20, 8192}, Case{1 << 21, 16384}, Case{1 << 26, 16384}})
        EXPECT_EQ(SampleDisplay::loopMatchSize(c.frames, 1.0), c.size) << c.frames;
    // A quarter of 2^21 frames is 2^19 visible ones, so the size is 4096 as for a whole sample of
    // that length.
    EXPECT_EQ(SampleDisplay::loopMatchSize(1 << 21, 0.25), 4096);
}

TEST(SampleDisplay, SnapsToZeroCrossingsLoopMatchesAndSlices)
{
    Framed f;
    // Position 1 is the last frame, so the scale is the frame count less one.
    const double k = 40000.0 - 1.0;
    // Rising zero crossings of the sine lie at multiples of 100 frames.
    f.view->setSnapMode(SampleDisplay::kSnapZero);
    for (double x : {0.3, 0.5012, 0.77}) {
        const double frame = f.view->snapPosition(x, 0.0) * k;
        // Adding 1 before the remainder accepts the frame on either side of the crossing: 99 gives
        // 0 and 100 gives 1. Without it, 99 would look far from a multiple of 100.
        EXPECT_NEAR(std::fmod(frame + 1.0, 100.0), 0.0, 1.0 + 1e-6) << x << " gave frame " << frame;
        EXPECT_NEAR(frame, x * k, 100.0);
    }
    // The loop match finds a position a whole number of periods from the reference.
    f.view->setSnapMode(SampleDisplay::kSnapLoop);
    const double reference = 0.25;
    const double snapped = f.view->snapPosition(0.6013, reference);
    // One period is 1 / 400 of the sample. The pointer lies 0.3513 * 400 = 140.52 periods from the
    // reference, so a match has to move it, for example to 0.6 at 140 periods. The tolerance of
    // 0.02 periods is two frames.
    const double periods = (snapped - reference) * 40000.0 / 100.0;
    EXPECT_NEAR(periods, std::round(periods), 0.02) << snapped;
    EXPECT_NEAR(snapped, 0.6013, 2048.0 / 40000.0) << "within one transform of the pointer";

    // Slices: only in manual mode, the nearer neighbour, the earlier on a tie.
    f.view->setSnapMode(SampleDisplay::kSnapSlices);
    f.view->setSlices({0.2, 0.4});
    f.view->setSliceMode(SampleDisplay::kSlicingAuto);
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.33, 0.0), 0.33);
    f.view->setSliceMode(SampleDisplay::kSlicingManual);
    // 0.33 is 0.07 from 0.4 and 0.13 from 0.2.
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.33, 0.0), 0.4);
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.3, 0.0), 0.2);
    // The sample's two ends count as neighbours too: 0.9 is nearer to 1 than to 0.4, and 0.05
    // nearer to 0 than to 0.2.
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.9, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(f.view->snapPosition(0.05, 0.0), 0.0);
}

TEST(SampleDisplay, HitTestsFlagsLinesAndTheLinkedRegion)
{
    Framed f;
    EXPECT_EQ(f.view->hitTest(f.at(0.1), false), SampleDisplay::kStart);
    // Six pixels left of the end line still hits, since the grab area reaches inwards from the
    // end.
    EXPECT_EQ(f.view->hitTest(f.at(0.9) + CPoint(-6, 0), false), SampleDisplay::kEnd);
    EXPECT_EQ(f.view->hitTest(f.at(0.5), false), SampleDisplay::kNoTarget);
    const CRect region = f.view->getMarkerRect(SampleDisplay::kLoopRegion, false);
    EXPECT_EQ(f.view->hitTest(region.getCenter(), false), SampleDisplay::kLoopRegion);
    // With the second link on, the same point answers as the loop start instead of the region.
    f.view->setLinks(false, true);
    EXPECT_EQ(f.view->hitTest(region.getCenter(), false), SampleDisplay::kLoopStart);
    f.view->setLoopMode(0);
    // Without a loop only the start and end markers can be hit.
    EXPECT_EQ(f.view->getHitCount(), 2);
    EXPECT_EQ(f.view->hitTest(region.getCenter(), false), SampleDisplay::kNoTarget);
}

TEST(SampleDisplay, MarkerDragsPushClampAndReset)
{
    Framed f;
    // The start dragged past the loop start pushes the loop along, its length kept.
    f.harness.drag(f.at(0.1), f.at(0.1) + CPoint(0.3 * 400, 0), 1);
    ASSERT_FALSE(f.events().empty());
    EXPECT_EQ(f.events().front(), "begin");
    EXPECT_EQ(f.events().back(), "end");
    // 120 pixels of a 400 pixel view are 0.3, so the start moves from 0.1 to 0.4. The loop start
    // (2) is pushed from 0.3 to 0.4 and the loop end (3) from 0.6 to 0.7.
    EXPECT_NE(std::find(f.events().begin(), f.events().end(), "2:0.4000"), f.events().end());
    EXPECT_NE(std::find(f.events().begin(), f.events().end(), "3:0.7000"), f.events().end());

    // A loop start dragged past the end stops at the end.
    f.events().clear();
    f.view->setMarkers(0.1, 0.5, 0.2, 0.3);
    // Grabs the loop start by its flag, 4 pixels right of the line and 4 below the top edge, and
    // pulls it to about 0.975, well past the end at 0.5.
    f.harness.drag(CPoint(f.view->markerX(0.2) + 4, 24), CPoint(400, 24), 3);
    ASSERT_GE(f.events().size(), 3u);
    // The last event is "end", so the final value is the one before it.
    EXPECT_EQ(f.events()[f.events().size() - 2], "2:0.5000");

    // A double click on the loop region spans the loop from start to end.
    const bool controlClick = default_value_gesture::controlClickResets();
    // This setting is shared beyond the view, so its former value is kept and put back after the
    // check.
    default_value_gesture::setControlClickResets(false);
    f.events().clear();
    f.view->setMarkers(0.1, 0.9, 0.3, 0.6);
    f.harness.doubleClick(f.view->getMarkerRect(SampleDisplay::kLoopRegion, false).getCenter());
    const std::vector<std::string> reset{"begin", "2:0.1000", "3:0.9000", "end"};
    ASSERT_GE(f.events().size(), 4u);
    // Only the last four events are compared, because the first press of a double click may log a
    // gesture of its own.
    EXPECT_EQ(std::vector<std::string>(f.events().end() - 4, f.events().end()), reset);
    default_value_gesture::setControlClickResets(controlClick);
    EXPECT_EQ(f.view->getDragTarget(), SampleDisplay::kNoTarget);
}

TEST(SampleDisplay, AltClicksAddAndRemoveSlicesButKeepTheFirst)
{
    Framed f;
    f.view->setSliceMode(SampleDisplay::kSlicingManual);
    f.view->setSlices({0.2, 0.5, 0.7});
    const Modifiers alt{ModifierKey::Alt};
    f.harness.click(CPoint(f.view->sliceX(0.2), 80), MouseButton::Left, alt);
    EXPECT_EQ(f.view->getSlices(), (std::vector<double>{0.2, 0.5, 0.7})) << "the first stays";
    f.harness.click(CPoint(f.view->sliceX(0.5), 80), MouseButton::Left, alt);
    EXPECT_EQ(f.view->getSlices(), (std::vector<double>{0.2, 0.7}));
    // The log was not cleared after the click on the first slice, so this equality also shows that
    // the refused removal sent no events.
    EXPECT_EQ(f.events(), (std::vector<std::string>{"begin", "100:1.0000", "end"})) << "told as a slice edit";
    // The new slice takes the position under the pointer, so the expected value goes through the
    // same pixel conversion instead of being 0.45 itself.
    const double p = f.view->positionAt(f.view->sliceX(0.45));
    f.harness.click(CPoint(f.view->sliceX(0.45), 80), MouseButton::Left, alt);
    ASSERT_EQ(f.view->getSlices().size(), 3u);
    EXPECT_DOUBLE_EQ(f.view->getSlices()[1], p);
}

TEST(SampleDisplay, SlicesDragOnlyInManualModeAndStopBeforeTheirNeighbours)
{
    Framed f;
    f.view->setLoopMode(0);
    f.view->setSlices({0.2, 0.4, 0.6});
    f.view->setSliceMode(SampleDisplay::kSlicingAuto);
    f.harness.drag(CPoint(f.view->sliceX(0.4), 80), CPoint(f.view->sliceX(0.5), 80), 2);
    EXPECT_EQ(f.view->getSlices(), (std::vector<double>{0.2, 0.4, 0.6}));

    f.view->setSliceMode(SampleDisplay::kSlicingManual);
    f.harness.drag(CPoint(f.view->sliceX(0.4), 80), CPoint(f.view->sliceX(0.9), 80), 2);
    // The slice stops 0.001 short of its neighbour: 0.6 - 0.001 = 0.599, and on the way back 0.2 +
    // 0.001 = 0.201.
    EXPECT_NEAR(f.view->getSlices()[1], 0.599, 1e-12);
    f.harness.drag(CPoint(f.view->sliceX(0.599), 80), CPoint(f.view->sliceX(0.0) - 30, 80), 2);
    EXPECT_NEAR(f.view->getSlices()[1], 0.201, 1e-12);
}

TEST(SampleDisplay, AutoSlicesFollowTheThresholdAndTheRange)
{
    Framed f;
    auto clicks = std::make_shared<std::vector<float>>(44100, 0.f);
    // Three bursts in silence, at 0.1, 0.5 and 0.75 of the 44100 frames, each flipping sign on
    // every frame.
    for (int32_t at : {4410, 22050, 33075})
        for (int32_t i = 0; i < 200; ++i)
            (*clicks)[static_cast<size_t>(at + i)] = (i % 2 ? 0.9f : -0.9f);
    f.load(clicks);
    f.view->setSliceMode(SampleDisplay::kSlicingAuto);
    f.view->setMarkers(0.0, 1.0, 0.0, 1.0);
    f.view->recomputeAutoSlices();
    // A copy, so it keeps the full list after the slices change below.
    const std::vector<double> all = f.view->getSlices();
    ASSERT_GE(all.size(), 3u);
    // The range now starts after the burst at 0.1, so fewer slices must remain.
    f.view->setMarkers(0.3, 1.0, 0.3, 1.0);
    EXPECT_TRUE(f.view->applyAutoSlices());
    EXPECT_LT(f.view->getSlices().size(), all.size());
    for (double s : f.view->getSlices())
        EXPECT_GE(s, 0.3);
    EXPECT_FALSE(f.view->applyAutoSlices()) << "nothing changed";
}

TEST(SampleDisplay, HostileSliceListsAndWheelTurnsDoNoHarm)
{
    Framed f;
    std::vector<double> slices;
    // 7919 shares no factor with 100000, so this yields 100000 distinct values in scrambled order,
    // from -0.5 to just under 1.5. The product stays below 2^31.
    for (int32_t i = 0; i < 100000; ++i)
        slices.push_back(((i * 7919) % 100000) / 50000.0 - 0.5);
    slices.push_back(std::numeric_limits<double>::quiet_NaN());
    slices.push_back(0.25);
    slices.push_back(0.25);
    f.view->setSlices(slices);
    // Of 100003 entries only the NaN is dropped. Duplicates stay, and values outside 0 to 1 are
    // clamped to the ends and not removed.
    ASSERT_EQ(f.view->getSlices().size(), 100002u);
    EXPECT_TRUE(std::is_sorted(f.view->getSlices().begin(), f.view->getSlices().end()));
    EXPECT_EQ(f.view->getSlices().front(), 0.0);
    EXPECT_EQ(f.view->getSlices().back(), 1.0);
    f.view->setSliceMode(SampleDisplay::kSlicingManual);
    f.view->setSnapMode(SampleDisplay::kSnapSlices);
    EXPECT_GE(f.view->snapPosition(0.3, 0.0), 0.0);
    f.harness.drag(CPoint(200, 80), CPoint(260, 80), 2);
    f.harness.click(CPoint(230, 80), MouseButton::Left, Modifiers{ModifierKey::Alt});
    // The NaN turn comes last, so the check below would find it if it had stuck in the zoom state.
    for (double delta : {1e6, -1e6, std::numeric_limits<double>::quiet_NaN()})
        f.harness.wheel(CPoint(200, 60), delta, delta);
    EXPECT_TRUE(std::isfinite(f.view->getZoomStart()));
    RecordingDrawContext context(CRect(0, 0, 500, 200));
    f.view->draw(&context);
}

TEST(SampleDisplay, PlayheadDrawsThreeLinesOnlyWhenNotNegative)
{
    Framed f;
    RecordingDrawContext hidden(CRect(0, 0, 500, 200));
    f.view->setPlayhead(-5.0);
    f.view->draw(&hidden);
    EXPECT_EQ(linesIn(hidden, kPlayheadColour), 0u);
    // The playhead is given in frames, not as a position from 0 to 1; 20000 is the middle of the
    // sample.
    f.view->setPlayhead(20000.0);
    RecordingDrawContext shown(CRect(0, 0, 500, 200));
    f.view->draw(&shown);
    EXPECT_EQ(linesIn(shown, kPlayheadColour), 1u);
    size_t faded = 0;
    // Matches the playhead's hue at a lower alpha: two such lines and the full one make three.
    for (const auto& r : shown.recordsOf(DrawRecord::Op::Line))
        faded += r.color.red == 1 && r.color.green == 2 && r.color.alpha < 200;
    EXPECT_EQ(faded, 2u);
}

}  // namespace sample_display_test
