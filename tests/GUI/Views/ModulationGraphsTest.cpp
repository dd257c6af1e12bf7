// The sample-and-hold and chaos graphs: they continue the engine's own motion from the state
// handed to them once per tick, and stay bounded on states the audio thread may tear.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Core/Math/ChaoticOscillator.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Views/ModulationGraphs.h"
#include "tests/support/SteppedLFO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace modulation_graphs_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

constexpr CColor kLine{10, 200, 30, 255};

struct Page : view_test::LogListener
{
    Page() { colours["LFOLineColor"] = kLine; }
};

// An engine LFO in free-running sample and hold at 48 kHz.
struct HoldingLFO : testsupport::SteppedLFO
{
    explicit HoldingLFO(double smooth)
    {
        set(1, smooth);  // smooth
        set(5, 0.);      // mode: free
        set(6, 0.);      // beat sync off
        set(13, 1.);     // type: sample and hold
        set(0, 0.8);     // rate
        start();
    }
};

// A pixel's four bytes in memory order.
std::array<int, 4> pixelAt(const uint8_t* pixels, uint32_t bytesPerRow, int x, int y)
{
    const uint8_t* p = pixels + y * bytesPerRow + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

struct Trail
{
    explicit Trail(CBitmap* bitmap) : access(CBitmapPixelAccess::create(bitmap)) {}
    int width() const { return static_cast<int>(access->getBitmapWidth()); }
    int height() const { return static_cast<int>(access->getBitmapHeight()); }
    std::array<int, 4> at(int x, int y) const
    {
        return pixelAt(access->getAddress(), access->getBytesPerRow(), x, y);
    }
    // The brightest blue of the trail.
    int brightest() const
    {
        int most = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                most = std::max(most, at(x, y)[0]);
        return most;
    }
    std::vector<uint8_t> copy() const
    {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height(); ++y) {
            const uint8_t* row = access->getAddress() + y * access->getBytesPerRow();
            bytes.insert(bytes.end(), row, row + width() * 4);
        }
        return bytes;
    }
    SharedPointer<CBitmapPixelAccess> access;
};

void drawOnce(CView& view)
{
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    view.draw(&context);
}

}  // namespace modulation_graphs_test

using namespace modulation_graphs_test;

TEST(SNHGraph, ContinuesTheEnginesSampleAndHold)
{
    struct Case
    {
        double smooth;
        double tolerance;
    };
    for (const Case c : {Case{0., 0.}, Case{0.5, 1e-6}}) {
        SCOPED_TRACE(c.smooth);
        // A free-running LFO from its start: step position 0, the generator's state 1, the value
        // before it 0. Until its first step ends the engine holds 1, which its generator did not
        // draw, and the step after glides from there: from the third step on the two agree.
        HoldingLFO engine(c.smooth);
        std::vector<float> outputs{engine.step()};
        const SNHGraph::State start{0., 1. / engine.lfo.increment(), 0., 1, 0};
        Page page;
        auto graph = owned(new SNHGraph(CRect(0, 0, 200, 50), &page, 1));
        graph->smooth = c.smooth;
        graph->window = 2. * 48000. + 1000.;
        graph->update(start);
        EXPECT_TRUE(graph->waiting());
        graph->update(start);
        ASSERT_FALSE(graph->waiting());
        for (int i = 1; i < 2 * 48000; ++i)
            outputs.push_back(engine.step());
        graph->update({0., start.stepLength, 0., 1, 2 * 48000});
        graph->advance();
        const auto& history = graph->history();
        ASSERT_GT(history.size(), 20u);
        double worst = 0.;
        size_t compared = 0;
        for (size_t i = 1; i < history.size(); ++i) {
            const int64_t k = history[i].time - start.time;
            if (static_cast<double>(k) < 2. * start.stepLength)
                continue;
            ++compared;
            ASSERT_GE(k, 0);
            ASSERT_LT(k, static_cast<int64_t>(outputs.size()));
            worst = std::max(worst, std::fabs(static_cast<double>(history[i].value) - outputs[k]));
        }
        EXPECT_GT(compared, 20u);
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(SNHGraph, AppendsAPointEveryHalfPixelOfTheWindow)
{
    Page page;
    auto graph = owned(new SNHGraph(CRect(0, 0, 176, 40), &page, 1));
    const SNHGraph::State s{0., 10000., 0.2, 12345, 1000};
    graph->update(s);
    graph->update(s);
    graph->update({5000., 10000., 0.2, 12345, 6000});
    graph->advance();
    const auto& history = graph->history();
    ASSERT_EQ(history.size(), 11u);
    for (size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i].time, 1000 + 500 * static_cast<int64_t>(i - 1));
}

TEST(SNHGraph, RestartsWhenTimeGoesBackAndSkipsBadStates)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Page page;
    auto graph = owned(new SNHGraph(CRect(0, 0, 176, 40), &page, 1));
    const SNHGraph::State s{0., 1000., 0.2, 777, 50000};
    graph->update(s);
    graph->update(s);
    graph->update({0., 1000., 0.2, 777, 90000});
    graph->advance();
    ASSERT_GT(graph->history().size(), 10u);

    // Time going back: a retriggered LFO starts a new history at its own state.
    graph->update({250., 1000., 0.5, 31, 20000});
    ASSERT_EQ(graph->history().size(), 1u);
    EXPECT_EQ(graph->history()[0].time, 20000);
    EXPECT_FALSE(graph->waiting());

    struct Case
    {
        const char* what;
        SNHGraph::State state;
    };
    const Case ignored[] = {
        {"phase no number", {kNaN, 1000., 0.2, 1, 30000}},
        {"step length below 0", {0., -1., 0.2, 1, 30000}},
        {"step length infinite", {0., std::numeric_limits<double>::infinity(), 0.2, 1, 30000}},
        {"value beyond 1", {0., 1000., 2., 1, 30000}},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        graph->update(c.state);
        graph->advance();
        EXPECT_EQ(graph->history().size(), 1u);
    }

    // Nothing to draw from: a step length of 0 waits, a window or width of 0 appends nothing.
    auto zero = owned(new SNHGraph(CRect(0, 0, 176, 40), &page, 1));
    zero->update({0., 0., 0.2, 1, 100});
    zero->update({0., 0., 0.2, 1, 200});
    EXPECT_TRUE(zero->waiting());
    for (double window : {0., kNaN}) {
        auto g = owned(new SNHGraph(CRect(0, 0, 176, 40), &page, 1));
        g->window = window;
        g->update(s);
        g->update(s);
        g->update({0., 1000., 0.2, 777, 90000});
        g->advance();
        EXPECT_EQ(g->history().size(), 1u);
    }
    auto narrow = owned(new SNHGraph(CRect(0, 0, 0, 40), &page, 1));
    narrow->update(s);
    narrow->update(s);
    narrow->update({0., 1000., 0.2, 777, 90000});
    narrow->advance();
    EXPECT_EQ(narrow->history().size(), 1u);

    // A jump of a billion samples simulates no more than the window.
    auto far = owned(new SNHGraph(CRect(0, 0, 176, 40), &page, 1));
    far->update(s);
    far->update(s);
    far->update({0., 1000., 0.2, 777, 1000050000});
    far->advance();
    EXPECT_LE(far->history().size(), 2u * 176u + 2u);
}

TEST(SNHGraph, DrawsHardStepsFromEdgeToEdge)
{
    Page page;
    auto graph = owned(new SNHGraph(CRect(10, 20, 110, 70), &page, 1));
    graph->smooth = 0.;
    graph->window = 1000.;
    const SNHGraph::State s{0., 400., 0.5, 1, 0};
    graph->update(s);
    graph->update(s);
    graph->update({200., 400., 0.5, 1, 1000});
    RecordingDrawContext context(CRect(0, 0, 200, 200));
    graph->draw(&context);
    const auto lines = context.recordsOf(DrawRecord::Op::Line);
    // The first point, the step at 400 and the one at 800: a line from the left edge, two steps
    // (across and down) and a line to the right edge.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front().points[0].x, 10.);
    EXPECT_EQ(lines.back().points[1].x, 110.);
    for (const auto& line : lines) {
        EXPECT_EQ(line.color, kLine);
        EXPECT_EQ(line.lineWidth, 1.6);
    }
    EXPECT_EQ(lines[1].points[0].y, lines[1].points[1].y) << "across at the old height";
    EXPECT_EQ(lines[2].points[0].x, lines[2].points[1].x) << "then down to the new one";
    EXPECT_DOUBLE_EQ(lines[2].points[0].x, 10. + 399. * 100. / 1000.);
}

TEST(ChaosGraph, StepsAreTheEnginesAttractors)
{
    struct Case
    {
        int32_t kind;
        double increment;
    };
    for (const Case c : {Case{ChaosGraph::kLorenz, 0.004}, Case{ChaosGraph::kRoessler, 0.001}}) {
        SCOPED_TRACE(c.kind);
        auto advance = [&](ChaoticOscillator& osc) {
            return c.kind == ChaosGraph::kLorenz ? advanceLorenz(osc, 1, c.increment)
                                                 : advanceRoessler(osc, 1, c.increment);
        };
        ChaoticOscillator osc{0.01f, 0.f, 1.f, 1.f, 0};
        for (int i = 0; i < 3000; ++i)
            advance(osc);
        Page page;
        auto graph = owned(new ChaosGraph(CRect(0, 0, 300, 150), &page, 1));
        graph->update({osc.x, osc.y, osc.z, osc.dt, 3000}, c.kind);
        drawOnce(*graph);

        // One tick: the graph's sub-steps are the engine's steps, and every engine point of the
        // tick lit its pixel.
        float x = osc.x, y = osc.y, z = osc.z;
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 735; ++i) {
            advance(osc);
            ChaosGraph::step(c.kind, osc.dt, 1, x, y, z);
            ASSERT_EQ(x, osc.x) << i;
            ASSERT_EQ(z, osc.z) << i;
            double px = 0., py = 0.;
            graph->project(osc.x, osc.y, osc.z, px, py);
            points.emplace_back(px, py);
        }
        graph->update({osc.x, osc.y, osc.z, osc.dt, 3735}, c.kind);
        drawOnce(*graph);
        Trail trail(graph->trail());
        ASSERT_EQ(trail.width(), 600);
        int missing = 0;
        for (const auto& [px, py] : points) {
            const int cx = static_cast<int>(600 * px);
            const int cy = static_cast<int>(300 * (1. - py));
            int most = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (cx + dx >= 0 && cx + dx < 600 && cy + dy >= 0 && cy + dy < 300)
                        most = std::max(most, trail.at(cx + dx, cy + dy)[0]);
            missing += most < 247;
        }
        EXPECT_EQ(missing, 0);
    }
}

TEST(ChaosGraph, PlotsALightBlueCentreWithADarkerRim)
{
    struct Case
    {
        const char* what;
        double px, py;
        int plots;
        std::array<int, 4> centre, rim;
    };
    // A 4 × 4 bitmap: (0.5, 0.5) is the pixel (2, 2).
    const Case cases[] = {
        {"one plot on black", 0.5, 0.5, 1, {247, 175, 1, 255}, {148, 105, 0, 255}},
        {"plots add up and saturate", 0.5, 0.5, 3, {255, 255, 1, 255}, {255, 183, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t pixels[4 * 16] = {};
        for (int i = 0; i < c.plots; ++i)
            ChaosGraph::plot(pixels, 16, 4, 4, c.px, c.py);
        EXPECT_EQ(pixelAt(pixels, 16, 2, 2), c.centre);
        for (auto [x, y] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}, std::pair{2, 3}})
            EXPECT_EQ(pixelAt(pixels, 16, x, y), c.rim) << x << "," << y;
        EXPECT_EQ(pixelAt(pixels, 16, 1, 1), (std::array<int, 4>{0, 0, 0, 0})) << "corners stay";
    }
    // Points at or beyond the edges brighten only the pixels inside; far ones nothing.
    uint8_t pixels[4 * 16] = {};
    ChaosGraph::plot(pixels, 16, 4, 4, 0., 0.);
    EXPECT_EQ(pixelAt(pixels, 16, 0, 3), (std::array<int, 4>{148, 105, 0, 255}));
    ChaosGraph::plot(pixels, 16, 4, 4, 1e30, -1e30);
    ChaosGraph::plot(pixels, 16, 4, 4, std::nan(""), 0.5);
    int lit = 0;
    for (uint8_t b : pixels)
        lit += b != 0;
    EXPECT_EQ(lit, 3);
}

TEST(ChaosGraph, SwitchingAttractorsClearsAndRedrawsDimmed)
{
    Page page;
    ChaoticOscillator lorenz{0.01f, 0.f, 1.f, 1.f, 0};
    advanceLorenz(lorenz, 3000, 0.004);
    auto graph = owned(new ChaosGraph(CRect(0, 0, 300, 150), &page, 1));
    graph->update({lorenz.x, lorenz.y, lorenz.z, lorenz.dt, 1000}, ChaosGraph::kLorenz);
    drawOnce(*graph);
    EXPECT_GT(Trail(graph->trail()).brightest(), 0);
    EXPECT_LE(Trail(graph->trail()).brightest(), 39) << "dimmed to 40/256";

    // The Rössler trail replaces it whole: the same picture as a graph that only ever drew it.
    const ChaosGraph::State roessler{1.f, 1.f, 0.f, 0.006f, 2000};
    graph->update(roessler, ChaosGraph::kRoessler);
    drawOnce(*graph);
    auto fresh = owned(new ChaosGraph(CRect(0, 0, 300, 150), &page, 1));
    fresh->update(roessler, ChaosGraph::kRoessler);
    drawOnce(*fresh);
    Trail trail(graph->trail());
    EXPECT_EQ(trail.copy(), Trail(fresh->trail()).copy());
    EXPECT_GT(trail.brightest(), 0);
    EXPECT_LE(trail.brightest(), 39);

    // No time passing: the trail neither fades nor grows.
    const auto before = trail.copy();
    graph->update({1.f, 1.f, 0.f, 0.006f, 2000}, ChaosGraph::kRoessler);
    drawOnce(*graph);
    EXPECT_EQ(Trail(graph->trail()).copy(), before);

    // A resize keeps the picture, stretched.
    graph->setViewSize(CRect(0, 0, 600, 150));
    Trail wider(graph->trail());
    EXPECT_EQ(wider.width(), 1200);
    EXPECT_GT(wider.brightest(), 0);
}

TEST(ChaosGraph, TornAndFarStatesAreSkippedAndLongPausesStayBounded)
{
    Page page;
    auto graph = owned(new ChaosGraph(CRect(0, 0, 300, 150), &page, 1));
    graph->update({8.f, 8.f, 27.f, 0.008f, 1000}, ChaosGraph::kLorenz);
    drawOnce(*graph);
    const auto before = Trail(graph->trail()).copy();
    const float inf = std::numeric_limits<float>::infinity();
    const ChaosGraph::State bad[] = {
        {1e30f, 8.f, 27.f, 0.008f, 5000},        {8.f, -1e30f, 27.f, 0.008f, 5000},
        {8.f, 8.f, std::nanf(""), 0.008f, 5000}, {8.f, 8.f, 27.f, inf, 5000},
        {8.f, 8.f, 27.f, -0.1f, 5000},
    };
    for (const auto& s : bad) {
        graph->update(s, ChaosGraph::kLorenz);
        drawOnce(*graph);
    }
    EXPECT_EQ(Trail(graph->trail()).copy(), before);
    // A pause of a billion samples runs at most one redraw's steps and fades the old trail out.
    graph->update({-8.f, -8.f, 27.f, 0.008f, 1000001000}, ChaosGraph::kLorenz);
    drawOnce(*graph);
    EXPECT_GT(Trail(graph->trail()).brightest(), 200);
    // Other kinds draw nothing new.
    auto other = owned(new ChaosGraph(CRect(0, 0, 300, 150), &page, 1));
    other->update({8.f, 8.f, 27.f, 0.008f, 1000}, 4);
    drawOnce(*other);
    EXPECT_EQ(Trail(other->trail()).brightest(), 0);
}
