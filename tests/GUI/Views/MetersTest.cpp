// The progress bar and the value meter: what they fill and draw, and the meter's history.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/Meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

std::vector<DrawRecord> drawn(CView& view, DrawRecord::Op op)
{
    RecordingDrawContext context(CRect(0, 0, 200, 200));
    view.draw(&context);
    return context.recordsOf(op);
}

}  // namespace

TEST(Meters, ProgressBarFillsItsValuesShareFromTheLeft)
{
    struct Case
    {
        float value;
        size_t rects;
        double right;
    };
    const Case cases[] = {{0.f, 0, 0}, {0.25f, 1, 35}, {1.f, 1, 110}, {NAN, 0, 0}};
    for (const auto& c : cases) {
        ProgressBar bar(CRect(10, 0, 110, 10), nullptr, 1);
        bar.setValue(c.value);
        const auto rects = drawn(bar, DrawRecord::Op::Rect);
        ASSERT_EQ(rects.size(), c.rects) << c.value;
        if (c.rects) {
            EXPECT_EQ(rects[0].rect, CRect(10, 0, c.right, 10)) << c.value;
        }
    }
}

TEST(Meters, ValueMeterKeepsOneEntryAPixelAndBlanksAboveFive)
{
    LogListener page;
    page.colours["ShadeOutG1A"] = CColor(0, 0, 0, 255);
    page.colours["ShadeOutG1B"] = CColor(250, 100, 50, 255);
    ValueMeter bars(CRect(0, 0, 26, 40), &page, 1);
    bars.setIsFinal(true);
    bars.setValue(0.25f);
    EXPECT_EQ(bars.getHistory().size(), 26u);
    bars.setValue(0.5f);
    EXPECT_EQ(bars.getHistory().front(), 0.5f);
    EXPECT_EQ(bars.getHistory()[1], 0.25f);
    auto lines = drawn(bars, DrawRecord::Op::Line);
    ASSERT_EQ(lines.size(), 26u);
    // The newest at the right in the newest colour, the oldest at the left in the oldest.
    EXPECT_EQ(lines[0].points[0].x, 25.);
    EXPECT_EQ(lines[0].points[1].y, 20. - 19. * 0.5);
    EXPECT_EQ(lines[0].color, CColor(0, 0, 0, 255));
    EXPECT_EQ(lines[25].color, CColor(250, 100, 50, 255));
    EXPECT_EQ(lines[1].color, CColor(10, 4, 2, 255)) << "each channel truncated";

    // 7 blanks it and keeps the history; 7 again changes nothing; 0.5 draws again.
    const auto kept = bars.getHistory();
    bars.setValue(7.f);
    EXPECT_EQ(bars.getHistory(), kept);
    EXPECT_TRUE(drawn(bars, DrawRecord::Op::Line).empty());
    bars.setDirty(false);
    bars.setValue(7.f);
    EXPECT_FALSE(bars.isDirty());
    bars.setValue(0.5f);
    EXPECT_EQ(drawn(bars, DrawRecord::Op::Line).size(), 26u);
    EXPECT_EQ(bars.getHistory().front(), 0.5f);
    // 1.5 is recorded as 1 and drawn; a value that is no number changes nothing.
    bars.setValue(1.5f);
    EXPECT_EQ(bars.getValue(), 1.f);
    EXPECT_EQ(bars.getHistory().front(), 1.f);
    bars.setValue(NAN);
    EXPECT_EQ(bars.getHistory().front(), 1.f);
    bars.setValue(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(bars.getHistory().front(), -1.f);
}

TEST(Meters, ValueMeterTraceRunsUpwardsAndNarrowMetersKeepWhatFits)
{
    ValueMeter trace(CRect(0, 0, 22, 10), nullptr, 1);
    trace.setValue(1.f);
    trace.setValue(-1.f);
    ASSERT_EQ(trace.getHistory().size(), 10u);
    const auto lines = drawn(trace, DrawRecord::Op::Line);
    // The empty track's zero line down the middle first, then one line an entry.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].points[0].x, 11.);
    EXPECT_EQ(lines[0].points[1].x, 11.);
    // The newest (-1) at the bottom, from below the view; the one before (1) above it.
    EXPECT_EQ(lines[1].points[0], CPoint(1, 10));
    EXPECT_EQ(lines[1].points[1], CPoint(1, 9));
    EXPECT_EQ(lines[2].points[1], CPoint(21, 8));
    // The track's outline, at rest too.
    EXPECT_EQ(drawn(trace, DrawRecord::Op::Rect).size(), 1u);

    ValueMeter empty(CRect(0, 0, 0, 0), nullptr, 1);
    empty.setValue(0.5f);
    EXPECT_TRUE(empty.getHistory().empty());
    EXPECT_EQ(drawn(empty, DrawRecord::Op::Line).size(), 1u) << "the track alone";
    ValueMeter single(CRect(0, 0, 10, 1), nullptr, 1);
    single.setValue(0.5f);
    EXPECT_EQ(drawn(single, DrawRecord::Op::Line).size(), 2u);
}

TEST(Meters, SpectrumCurveAveragesPairsFromOnePixelBelowTheTop)
{
    // Five values over 100 px: a start and (5 - 1) / 2 = 2 points, 20 px apart.
    const CRect rect(10, 20, 110, 220);
    const double perDb = 0.007125 * 200.;
    const auto path = spectrumCurve(rect, {-5000.f, 33.01596f, 13.01596f, 13.01596f, -6.98404f});
    const auto& elements = path->getElements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].type, CGraphicsPath::Element::kBeginSubpath);
    EXPECT_NEAR(elements[0].point.x, 10., 1e-9);
    EXPECT_NEAR(elements[0].point.y, 21., 1e-4) << "the start takes the second value alone";
    EXPECT_NEAR(elements[1].point.x, 30., 1e-9);
    EXPECT_NEAR(elements[1].point.y, 21. + 10. * perDb, 1e-4);
    EXPECT_NEAR(elements[2].point.x, 70., 1e-9);
    EXPECT_NEAR(elements[2].point.y, 21. + 30. * perDb, 1e-4);

    // Values that are no number or infinite stay finite, far outside the view.
    const float inf = std::numeric_limits<float>::infinity();
    const auto unbounded = spectrumCurve(rect, {0.f, NAN, -inf, inf});
    for (const auto& element : unbounded->getElements()) {
        EXPECT_TRUE(std::isfinite(element.point.y));
        EXPECT_GT(std::abs(element.point.y), 1000.);
    }
}

TEST(Meters, SpectrumOverlayDrawsChannelOneThenZeroAtHalfAlphaOnlyWithData)
{
    LogListener page;
    page.colours["WVF_WavePlotColorA"] = CColor(10, 20, 30, 255);
    page.colours["WVF_WavePlotColorB"] = CColor(40, 50, 60, 101);
    const std::vector<float> some(8, -20.f);
    std::vector<float> none = some;
    none[0] = kNoSpectrumData;
    struct Case
    {
        const char* what;
        SpectrumPair spectra;
        std::vector<CColor> strokes;
    };
    const Case cases[] = {
        {"both", {{some, some}}, {CColor(40, 50, 60, 50), CColor(10, 20, 30, 127)}},
        {"channel 0 without data", {{none, some}}, {CColor(40, 50, 60, 50)}},
        {"channel 1 without data", {{some, none}}, {CColor(10, 20, 30, 127)}},
        {"lengths differ", {{some, std::vector<float>(7, -20.f)}}, {}},
        {"empty", {}, {}},
        {"one value", {{std::vector<float>{-20.f}, std::vector<float>{-20.f}}}, {}},
    };
    for (const Case& c : cases) {
        FFTDisplay display(CRect(0, 0, 100, 50), &page, 1);
        display.spectra() = c.spectra;
        RecordingDrawContext context(CRect(0, 0, 200, 200));
        display.draw(&context);
        EXPECT_FALSE(display.isDirty()) << c.what;
        const auto paths = context.recordsOf(DrawRecord::Op::Path);
        ASSERT_EQ(paths.size(), c.strokes.size()) << c.what;
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(paths[i].color, c.strokes[i]) << c.what << " " << i;
            EXPECT_EQ(paths[i].pathMode, CDrawContext::kPathStroked);
            EXPECT_EQ(paths[i].lineWidth, 1.);
        }
    }
    EXPECT_FALSE(FFTDisplay(CRect(0, 0, 10, 10), nullptr, 1).getAllowPopText());
}
