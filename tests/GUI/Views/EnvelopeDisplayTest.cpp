// The envelope display: layout from the eleven values, resizing, hit testing, modulation-source
// drops, the mouse gestures, the grid, the curves with their handles and overlays, and that the
// sampled curve is the envelope the engine plays.
#include "tests/GUI/Views/LogListener.h"
#include "tests/GUI/Views/ViewTestSupport.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/GUI/Views/EnvelopeDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace envelope_display_test {

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

using Values = std::array<double, 11>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kBlue{0, 0, 255, 255};
constexpr CColor kGreen{0, 255, 0, 255};
constexpr CColor kGrey{127, 127, 127, 255};

// Start 0, attack 2 s, hold 0, decay 2 s to 0.5, release 2 s to 0, linear: at the default zoom
// (25.125 px a second in a 200 px view) the nodes lie 50 px apart.
constexpr Values kWide = {0., 2., 0., 2., 0.5, 2., 0., 0.5, 0.5, 0.5, 120.};

// A 200 × 100 display at (10, 20): W 201, H 100, x0 1.
struct Display
{
    explicit Display(const CRect& rect = CRect(10, 20, 210, 120)) : view(new EnvelopeDisplay(rect, &page, 5))
    {}
    // No frame holds this view, so the struct gives back the reference that new created.
    ~Display() { view->forget(); }
    // v holds start, attack, hold, decay, sustain, release, end, the attack, decay and release
    // curves and the tempo, in that order; times are in seconds.
    void layout(int32_t e, const Values& v) { view->updateNodePositions(e, v.data()); }
    // The modulation records as the page writes them for parameters without modulation.
    void recordsFor(const Values& v)
    {
        EnvelopeDisplay::ModRanges r;
        // The order of the records differs from that of the values: the three curves come first,
        // then start and end. Each record gets three equal numbers, so its range has no width.
        const double current[5] = {v[7], v[8], v[9], v[0], v[6]};
        for (int i = 0; i < 5; ++i)
            r[i] = {current[i], current[i], current[i]};
        view->setNodeValues(r);
    }
    CPoint centre(int32_t handle) const
    {
        // Handles 0 to 4 are nodes and those from 6 on are curve handles, 6 being index 0 of
        // curveRect(). 5 is neither and would give an index of -1. The result is relative to the
        // view.
        const int32_t e = view->selected();
        return handle < 5 ? view->nodeRect(e, handle).getCenter()
                          : view->curveRect(e, handle - 6).getCenter();
    }

    view_test::LogListener page;
    EnvelopeDisplay* view;
};

// The view inside a frame, for mouse and drag input.
struct Framed
{
    Framed() : view(harness.add(new EnvelopeDisplay(CRect(10, 20, 210, 120), &page, 5)))
    {
        // Envelopes 0 and 1 are both laid out because the tests select either, and the curves are
        // built from the nodes afterwards. A test that changes selectedEnvelope and then aims at a
        // curve handle has to build them again.
        view->updateNodePositions(0, kWide.data());
        view->updateNodePositions(1, kWide.data());
        view->buildCurves();
    }
    // A window point 2 px from a handle's centre towards the view's middle row (nodes on the top
    // and bottom rows lie on the view's edges).
    CPoint at(int32_t handle) const
    {
        const CRect& r = handle < 5 ? view->nodeRect(view->selected(), handle)
                                    : view->curveRect(view->selected(), handle - 6);
        // Adds the view's origin (10, 20) and 2 px towards the middle. The start node at (1, 100)
        // becomes (11, 118) and not (11, 120), which is on the view's lower edge; a node on row 1
        // goes to 23.
        return r.getCenter() + CPoint(10, r.getCenter().y < 50 ? 22 : 18);
    }

    view_test::LogListener page;
    FrameHarness harness{{400., 300.}};
    EnvelopeDisplay* view;
};

std::vector<std::string> textsOf(const RecordingDrawContext& context)
{
    std::vector<std::string> texts;
    for (const auto& r : context.recordsOf(DrawRecord::Op::Text))
        texts.push_back(r.text);
    return texts;
}

size_t countOf(const RecordingDrawContext& context, DrawRecord::Op op, const CColor& colour)
{
    size_t n = 0;
    // The comparison adds 0 or 1. Alpha counts too, so a translucent red is not taken for kRed.
    for (const auto& r : context.recordsOf(op))
        n += r.color == colour;
    return n;
}

}  // namespace envelope_display_test

using namespace envelope_display_test;

TEST(EnvelopeDisplay, LaysOutTheElevenValues)
{
    struct Case
    {
        const char* what;
        bool fit;
        Values values;
        std::array<CPoint, 5> nodes;
        double length;
        std::array<double, 4> curves;
    };
    // 201 px of graph × the default zoom of 4 / 32 s = 25.125 px a second.
    const double perSecond = 201. * 4. / 32.;
    // In the second case three stages of 0.5 s put the moving nodes 12.5625 px apart and give a
    // length of 1.5 / 32. The second of the four curves has no input value and stays 0.5. In the
    // third case no number becomes 0 for the start and 0.5 for a curve, a sustain of 2 counts as
    // 1, and curves of -1 and 7 are limited to 0 and 1, then stored as 1 and 0.
    const Case cases[] = {
        {"all times 0, fitted: every node at x0, length 0.0001",
         true,
         {0., 0., 0., 0., 0.5, 0., 0., 0.5, 0.5, 0.5, 120.},
         {CPoint(1, 100), CPoint(1, 1), CPoint(1, 1), CPoint(1, 51), CPoint(1, 100)},
         0.0001,
         {0.5, 0.5, 0.5, 0.5}},
        {"levels of 1: start and end on row 0, sustain on row 1; curves stored as 1 - value",
         false,
         {1., 0.5, 0., 0.5, 1., 0.5, 1., 0.2, 0.7, 0.9, 120.},
         {CPoint(1, 0), CPoint(1 + 0.5 * perSecond, 1), CPoint(1 + 0.5 * perSecond, 1),
          CPoint(1 + perSecond, 1), CPoint(1 + 1.5 * perSecond, 0)},
         1.5 / 32.,
         {0.8, 0.5, 0.3, 0.1}},
        {"no numbers, negative and 1e9 seconds are limited",
         true,
         {kNaN, -1., 1e9, kNaN, 2., -3., kNaN, kNaN, -1., 7., kNaN},
         {CPoint(1, 100), CPoint(1, 1), CPoint(198, 1), CPoint(198, 1), CPoint(198, 100)},
         10000. / 32.,
         {0.5, 0.5, 1., 0.}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        // Comes before the layout, which reads it: fitted, the end of the third case lands on 198
        // within a width of 201.
        d.view->fitToWidth = c.fit;
        d.layout(2, c.values);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(d.view->node(2, i).x, c.nodes[i].x, 1e-9) << i;
            EXPECT_NEAR(d.view->node(2, i).y, c.nodes[i].y, 1e-9) << i;
            EXPECT_EQ(d.view->nodeRect(2, i),
                      CRect(c.nodes[i].x - 2.5, c.nodes[i].y - 2.5, c.nodes[i].x + 2.5, c.nodes[i].y + 2.5));
        }
        EXPECT_DOUBLE_EQ(d.view->envelopeLength(2), c.length);
        for (int k = 0; k < 4; ++k)
            EXPECT_DOUBLE_EQ(d.view->curves[2][k], c.curves[k]) << k;
        // The last case passes no number as the tempo; a finite one must come out.
        EXPECT_TRUE(std::isfinite(d.view->tempo()));
    }
}

TEST(EnvelopeDisplay, ResizeScalesNodesOneToFourAndTheGraph)
{
    Display d;
    d.layout(0, kWide);
    const CPoint before[5] = {d.view->node(0, 0), d.view->node(0, 1), d.view->node(0, 2), d.view->node(0, 3),
                              d.view->node(0, 4)};
    d.view->setViewSize(CRect(10, 20, 410, 70));
    EXPECT_EQ(d.view->graphWidth, 401.);
    EXPECT_EQ(d.view->graphHeight, 50.);
    EXPECT_EQ(d.view->node(0, 0), before[0]);
    for (int i = 1; i < 5; ++i) {
        // The factor is the ratio of the view sizes, 400 / 200, and not of the graph widths 401
        // and 201: node 4 goes from x 151.75 to 303.5.
        EXPECT_DOUBLE_EQ(d.view->node(0, i).x, before[i].x * 2.) << i;
        EXPECT_DOUBLE_EQ(d.view->node(0, i).y, before[i].y * 0.5) << i;
        EXPECT_EQ(d.view->nodeRect(0, i).getCenter(), d.view->node(0, i));
    }
    // The same size again moves nothing.
    d.view->setViewSize(CRect(10, 20, 410, 70));
    EXPECT_DOUBLE_EQ(d.view->node(0, 4).x, before[4].x * 2.);
}

TEST(EnvelopeDisplay, HitTestsNodesThenCurveHandles)
{
    Display d;
    // Envelope 3 is laid out for the last case, where a selection of 7 has to end up on it.
    d.layout(0, kWide);
    d.layout(3, kWide);
    d.recordsFor(kWide);
    d.view->buildCurves();
    const CPoint node3 = d.view->node(0, 3);
    const CPoint decay = d.centre(EnvelopeDisplay::kDecayCurve);
    struct Case
    {
        const char* what;
        CPoint point;
        bool curveHandles;
        int32_t selected;
        int32_t handle;
    };
    // A node answers up to 8 px from its centre, its own 2.5 plus 5.5 more. The left edge belongs
    // to it and the right one doesn't, so -8 hits and +8 misses.
    const Case cases[] = {
        {"7 px right of a node", node3 + CPoint(7, 0), true, 0, 3},
        {"8 px right of a node", node3 + CPoint(8, 0), true, 0, -1},
        {"8 px left of a node", node3 + CPoint(-8, 0), true, 0, 3},
        {"7.9 px below a node", node3 + CPoint(0, 7.9), true, 0, 3},
        {"on the decay's curve handle", decay, true, 0, EnvelopeDisplay::kDecayCurve},
        {"curve handles off", decay, false, 0, -1},
        {"envelope 7 counts as envelope 3", node3, true, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.view->showCurveHandles = c.curveHandles;
        d.view->selectedEnvelope = c.selected;
        EXPECT_EQ(d.view->hitTestNode(c.point), c.handle);
    }
}

TEST(EnvelopeDisplay, ModulationSourcesDropOnCurveHandlesAndOnLevelNodesBeyondEnvelope0)
{
    struct Case
    {
        const char* what;
        int32_t selected;
        int32_t handle;
        bool modSource;
        DragOperation result;
    };
    // Envelope 0 refuses a source on its start and end nodes, while envelope 1 accepts one at its
    // start. The time node refuses it, and the curve handle takes it even on envelope 0.
    const Case cases[] = {
        {"start node of envelope 0", 0, 0, true, DragOperation::None},
        {"end node of envelope 0", 0, 4, true, DragOperation::None},
        {"start node of envelope 1", 1, 0, true, DragOperation::Copy},
        {"a time node", 1, 2, true, DragOperation::None},
        {"decay curve handle of envelope 0", 0, EnvelopeDisplay::kDecayCurve, true, DragOperation::Copy},
        {"a drag that carries no source", 1, 0, false, DragOperation::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Framed f;
        f.view->selectedEnvelope = c.selected;
        f.view->buildCurves();
        // The other drag carries binary data too, twelve bytes that encode() didn't make, so it
        // has to be turned down by its content.
        const auto bytes = c.modSource ? ModSourceDragInfo::encode(12) : std::vector<uint8_t>(12, 7);
        EXPECT_EQ(f.harness.dragBinary(bytes, CPoint(300, 250), f.at(c.handle)), c.result);
        EXPECT_EQ(f.page.log.text.find("drop") != std::string::npos, c.result == DragOperation::Copy);
        EXPECT_EQ(f.view->dropHandle, -1);
    }
}

TEST(EnvelopeDisplay, SetNodeValuesCopiesOnlyChanges)
{
    Display d;
    // All zeros, which is what a new display holds, so the first call finds nothing to copy.
    EnvelopeDisplay::ModRanges records{};
    d.view->graphDirty = false;
    EXPECT_FALSE(d.view->setNodeValues(records));
    EXPECT_FALSE(d.view->graphDirty);
    records[4].current = 0.25;
    EXPECT_TRUE(d.view->setNodeValues(records));
    EXPECT_TRUE(d.view->graphDirty);
    EXPECT_EQ(d.view->modRanges()[4].current, 0.25);
}

TEST(EnvelopeDisplay, CurveDragsFollowTheSegmentsDirection)
{
    struct Case
    {
        const char* what;
        int32_t handle;
        double dy;
        Modifiers mods;
        std::array<double, 4> curves;
    };
    // The full height of 100 px is worth 1, so 20 px change a curve by 0.2, from 0.5 to 0.7. The
    // full drag would give -0.5 and is held at 1e-12, just above 0. With Alt the attack's 0.7 goes
    // to the first three segments and 1 - 0.7 to the last.
    const Case cases[] = {
        {"a falling decay dragged down the full height stops at 1e-12",
         EnvelopeDisplay::kDecayCurve,
         100.,
         {},
         {0.5, 0.5, 1e-12, 0.5}},
        {"a falling decay dragged up", EnvelopeDisplay::kDecayCurve, -20., {}, {0.5, 0.5, 0.7, 0.5}},
        {"a rising attack dragged down rises", EnvelopeDisplay::kAttackCurve, 20., {}, {0.7, 0.5, 0.5, 0.5}},
        {"Alt mirrors the shape into every segment",
         EnvelopeDisplay::kAttackCurve,
         20.,
         Modifiers{ModifierKey::Alt},
         {0.7, 0.7, 0.7, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Framed f;
        const CPoint from = f.at(c.handle);
        // The drag moves in two steps, hence the two 1s between begin and end in the log.
        f.harness.drag(from, from + CPoint(0, c.dy), 2, MouseButton::Left, c.mods);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(f.view->curves[0][k], c.curves[k], 1e-12) << k;
        EXPECT_EQ(f.page.log.text, "begin 1 1 end 0");
        EXPECT_EQ(f.view->dragHandle, -1);
    }
}

TEST(EnvelopeDisplay, NodeDragsReportTheHorizontalStep)
{
    Framed f;
    const CPoint from = f.at(3);
    f.harness.mouseDown(from);
    EXPECT_EQ(f.view->dragHandle, 3);
    f.harness.mouseMove(from + CPoint(6, 4));
    // The step since the last event and not the distance from the press: at 6 and then 4 px from
    // it, the second step is -2.
    EXPECT_EQ(f.view->dragDeltaX, 6.);
    EXPECT_EQ(f.view->lastMouse, from + CPoint(6, 4) - CPoint(10, 20));
    f.harness.mouseMove(from + CPoint(4, 4));
    EXPECT_EQ(f.view->dragDeltaX, -2.);
    f.harness.mouseUp(from + CPoint(4, 4));
    EXPECT_EQ(f.page.log.text, "begin 1 1 end 0");
    // A press on empty space edits nothing.
    f.page.log.text.clear();
    f.harness.click(CPoint(150, 30));
    EXPECT_EQ(f.page.log.text.find("begin"), std::string::npos);
}

TEST(EnvelopeDisplay, ResetGestureFollowsThePreference)
{
    struct Case
    {
        const char* what;
        bool controlClickResets;
        bool doubleClick;
        bool resets;
    };
    const Case cases[] = {
        {"Control-click while it resets", true, false, true},
        {"double click while Control-click resets", true, true, false},
        {"double click while it resets", false, true, true},
        {"Control-click while double click resets", false, false, false},
    };
    // The preference is shared by the whole process and put back at the end. The checks in between
    // are EXPECTs, which let the test run on to that line; an ASSERT could leave the preference
    // changed for later tests.
    const bool saved = default_value_gesture::controlClickResets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        default_value_gesture::setControlClickResets(c.controlClickResets);
        Framed f;
        f.view->curves[0][2] = 0.3;
        const CPoint at = f.at(EnvelopeDisplay::kDecayCurve);
        if (c.doubleClick)
            f.harness.doubleClick(at);
        else
            f.harness.click(at, MouseButton::Left, Modifiers{ModifierKey::Control});
        EXPECT_EQ(f.view->curves[0][2], c.resets ? 0.5 : 0.3);
        EXPECT_NE(f.page.log.text.find("end"), std::string::npos);
        if (!c.doubleClick) {
            // rfind() with position 0 tests for a prefix: a reset logs a 0 between begin and end,
            // a plain click nothing, and whatever follows is left open.
            EXPECT_EQ(f.page.log.text.rfind(c.resets ? "begin 0 end 0" : "begin end 0", 0), 0u)
                << f.page.log.text;
        }
    }
    default_value_gesture::setControlClickResets(saved);
}

TEST(EnvelopeDisplay, HoverSetsTheHandlesCursorOnlyWhenTheHandleChanges)
{
    struct Case
    {
        int32_t selected;
        int32_t handle;
        CCursorType cursor;
    };
    // The cursor shows the directions a handle moves in. The start node has none on envelope 0 and
    // the vertical one on envelope 1, a time node goes sideways, the sustain node both ways, and
    // the end node gains the vertical direction on envelope 1. Handle 8 is a curve handle.
    const Case cases[] = {
        {0, 0, kCursorDefault}, {1, 0, kCursorVSize},   {0, 1, kCursorHSize}, {0, 3, kCursorSizeAll},
        {0, 4, kCursorHSize},   {1, 4, kCursorSizeAll}, {0, 8, kCursorVSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        Framed f;
        f.view->selectedEnvelope = c.selected;
        f.view->buildCurves();
        f.harness.mouseMove(f.at(c.handle));
        EXPECT_EQ(f.view->hoverHandle, c.handle);
        EXPECT_EQ(f.harness.platform().getCursor(), c.cursor);
        f.view->graphDirty = false;
        // at() is 2 px from the centre, so one more pixel each way stays on the handle.
        f.harness.mouseMove(f.at(c.handle) + CPoint(1, 1));
        EXPECT_FALSE(f.view->graphDirty) << "same handle: nothing changes";
        f.harness.mouseMove(CPoint(150, 30));
        EXPECT_EQ(f.view->hoverHandle, -1);
        EXPECT_EQ(f.harness.platform().getCursor(), kCursorDefault);
        EXPECT_TRUE(f.view->graphDirty);
    }
}

TEST(EnvelopeDisplay, GridStepsAndLabelsFollowTheTimeAcross)
{
    struct Case
    {
        const char* what;
        double zoom;
        bool beats;
        double tempo;
        std::vector<std::string> labels;
        size_t mainLines;
    };
    // The time across is 32 s / zoom. 8 s and 32 s are cut into eight parts, giving seven inner
    // lines; 1 s and 1/32 s get a single line in the middle. At zoom 1024 that is half of 31.25
    // ms, 15.625, shown as 15. 8 s at 120 beats a minute are 16 beats, so there are 15 inner lines
    // plus 3 for the bars at beats 4, 8 and 12.
    const Case cases[] = {
        {"8 s across", 4., false, 120., {" 1 s", " 2 s", " 3 s", " 4 s", " 5 s", " 6 s", " 7 s"}, 7},
        {"32 s across", 1., false, 120., {" 4 s", " 8 s", "12 s", "16 s", "20 s", "24 s", "28 s"}, 7},
        {"1 s across", 32., false, 120., {"500 ms"}, 1},
        {"1/32 s across", 1024., false, 120., {"15 ms"}, 1},
        {"a zoom of 0 counts as 4",
         0.,
         false,
         120.,
         {" 1 s", " 2 s", " 3 s", " 4 s", " 5 s", " 6 s", " 7 s"},
         7},
        {"a zoom that is no number counts as 4",
         kNaN,
         false,
         120.,
         {" 1 s", " 2 s", " 3 s", " 4 s", " 5 s", " 6 s", " 7 s"},
         7},
        {"beats at 120: 16 beats, bars in width 5, no labels", 4., true, 120., {}, 15 + 3},
        {"beats at tempo 0: no lines", 4., true, 0., {}, 0},
    };
    auto font = makeOwned<CFontDesc>("DejaVu Sans", 10.);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.view->setFontB(font);
        d.view->setColour(EnvelopeDisplay::kBgLinesBright, kRed);
        d.view->setColour(EnvelopeDisplay::kBgLinesDark, kBlue);
        d.view->timeZoom = c.zoom;
        d.view->beatGrid = c.beats;
        Values v = kWide;
        v[10] = c.tempo;
        d.layout(0, v);
        // drawGrid() works in the view's own coordinates, hence a context from (0, 0) to the
        // view's size. The overlay test calls draw(), which uses window coordinates and needs a
        // larger one.
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        d.view->drawGrid(context);
        EXPECT_EQ(textsOf(context), c.labels);
        EXPECT_EQ(countOf(context, DrawRecord::Op::Line, kRed), c.mainLines);
    }
    // The first main line of 8 s across: W / 8 rounded, at x0 + 0.25, full height.
    Display d;
    d.view->setColour(EnvelopeDisplay::kBgLinesBright, kRed);
    d.layout(0, kWide);
    RecordingDrawContext context(CRect(0, 0, 200, 100));
    d.view->drawGrid(context);
    for (const auto& r : context.recordsOf(DrawRecord::Op::Line))
        if (r.color == kRed) {
            // 201 / 8 = 25.125 rounds to 25, and 1 + 0.25 + 25 = 26.25. The loop stops after the
            // first red line; that such lines exist is settled by the counts above.
            EXPECT_EQ(r.points[0], CPoint(26.25, 0));
            EXPECT_EQ(r.points[1], CPoint(26.25, 100));
            break;
        }
}

TEST(EnvelopeDisplay, PaintsOtherShownEnvelopesFirstAndTheSelectedLast)
{
    Display d;
    d.view->setColour(EnvelopeDisplay::kInactiveFillColorsA, kBlue);
    d.view->setColour(EnvelopeDisplay::kBgColorG1, kGreen);
    // Lengths of 1, 2, 3 and 4 s for envelopes 1, 2, 0 and 3.
    const double lengths[4] = {3., 1., 2., 4.};
    for (int e = 0; e < 4; ++e) {
        Values v = kWide;
        v[1] = v[3] = v[5] = lengths[e] / 3.;
        d.layout(e, v);
    }
    // Envelope 3 is the longest and stays hidden, so a fill that reached x 101.5 would give it
    // away.
    d.view->shownEnvelopes = {true, true, true, false};
    d.recordsFor(kWide);
    d.view->buildCurves();
    RecordingDrawContext context(CRect(0, 0, 200, 100));
    d.view->drawCurves(context);
    const auto fills = context.recordsOf(DrawRecord::Op::Gradient);
    ASSERT_EQ(fills.size(), 3u);
    const double perSecond = 201. * 4. / 32.;
    // The painting order is 1, 2 and then the selected 0, which puts the right edges at 26.125,
    // 51.25 and 76.375.
    const double ends[3] = {1 + perSecond, 1 + 2 * perSecond, 1 + 3 * perSecond};
    const CColor colours[3] = {kBlue, kBlue, kGreen};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fills[i].rect.right, ends[i], 1.) << i;
        EXPECT_EQ(fills[i].color, colours[i]) << i;
    }
}

TEST(EnvelopeDisplay, OutlineAndEndLineFollowTheStartAndEndLevels)
{
    struct Case
    {
        const char* what;
        double start, end;
        bool outlineFromBottom;
        bool endLine;
    };
    // Start and end levels turn into rows by (1 - level) × 100. An outline from 0.4 to 0.3 reaches
    // no lower than row 70, so its box doesn't touch the bottom at 100.
    const Case cases[] = {
        {"starts and ends at 0", 0., 0., true, false},
        {"starts and ends above 0", 0.4, 0.3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.view->setColour(EnvelopeDisplay::kLfoLineColor, kRed);
        d.view->setColour(EnvelopeDisplay::kEndLineColor, kGrey);
        Values v = kWide;
        v[0] = c.start;
        v[6] = c.end;
        v[4] = 0.9;
        d.layout(0, v);
        d.recordsFor(v);
        d.view->buildCurves();
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        d.view->drawCurves(context);
        const auto paths = context.recordsOf(DrawRecord::Op::Path);
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.front().color, kRed);
        EXPECT_EQ(paths.front().rect.bottom == 100., c.outlineFromBottom);
        std::vector<std::pair<CPoint, CPoint>> endLines;
        for (const auto& r : context.recordsOf(DrawRecord::Op::Line))
            if (r.color == kGrey)
                endLines.emplace_back(r.points[0], r.points[1]);
        ASSERT_EQ(endLines.size(), c.endLine ? 1u : 0u);
        if (c.endLine) {
            // The end line drops from the end level, (1 - 0.3) × 100 = 70, to the bottom row.
            EXPECT_DOUBLE_EQ(endLines[0].first.y, 70.);
            EXPECT_DOUBLE_EQ(endLines[0].second.y, 100.);
            EXPECT_DOUBLE_EQ(endLines[0].first.x, endLines[0].second.x);
        }
    }
}

TEST(EnvelopeDisplay, CurveHandlesShowOnlyOnSegmentsThatRiseOrFall)
{
    struct Case
    {
        const char* what;
        double attack, sustain, decayCurve;
        size_t rings;
        double decayCentreY;
    };
    // Decay from row 1 to (1 - sustain) × 100 + 1.
    const Case cases[] = {
        {"all three", 2., 0.5, 0.5, 3, 26.},
        {"a sustain of 1 flattens the decay", 2., 1., 0.5, 2, -1.},
        {"an attack of 0 hides the attack's", 0., 0.5, 0.5, 2, 26.},
        {"a curved decay moves its handle", 2., 0.5, 0.9, 3, 1. + 50. * (1. - envelopeShapeMiddle(0.1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.view->setColour(EnvelopeDisplay::kLfoLineColor, kRed);
        Values v = kWide;
        v[1] = c.attack;
        v[4] = c.sustain;
        v[8] = c.decayCurve;
        d.layout(0, v);
        d.recordsFor(v);
        d.view->buildCurves();
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        d.view->drawCurves(context);
        size_t rings = 0;
        for (const auto& r : context.recordsOf(DrawRecord::Op::Ellipse))
            rings += r.color == kRed && r.style == kDrawStroked;
        EXPECT_EQ(rings, c.rings);
        if (c.decayCentreY >= 0.) {
            EXPECT_NEAR(d.centre(EnvelopeDisplay::kDecayCurve).y, c.decayCentreY, 1e-9);
        }
    }
    // A curve 1e-6 away from 0.5 still counts as straight and gives exactly 0.5; at 1e-5 it is
    // already bent.
    EXPECT_EQ(envelopeShapeMiddle(0.5 + 1e-6), 0.5);
    EXPECT_NE(envelopeShapeMiddle(0.5 + 1e-5), 0.5);
}

TEST(EnvelopeDisplay, OverlaysDrawMarkersRangesAndTheDropHighlight)
{
    // The recording context keeps the names of bitmaps, by which the marker is found among the
    // records.
    auto marker = makeOwned<CBitmap>(CPoint(17, 17), 1.);
    marker->setName("cursorBmp1");
    struct Case
    {
        const char* what;
        double position;
        double rangeFrom, rangeTo;
        size_t markers;
        size_t ranges;
    };
    // The envelope is 6 s long in a view 8 s wide: x = 25.125 × position for a time span of 6.
    const Case cases[] = {
        {"marker and range", 3., 0.2, 0.6, 1, 1},
        {"a position of 0.001 draws no marker", 0.001, 0.2, 0.6, 0, 1},
        {"a position past the width draws no marker", 8.1, 0.2, 0.6, 0, 1},
        {"a position that is no number", kNaN, 0.2, 0.6, 0, 1},
        {"a range whose ends agree draws nothing", 3., 0.4, 0.4, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        d.view->setColour(EnvelopeDisplay::kModulatorColor, kRed);
        d.view->setCursorBitmap(0, marker);
        d.layout(0, kWide);
        d.recordsFor(kWide);
        auto records = d.view->modRanges();
        // Record 1 is the decay's curve, by the order recordsFor() uses. A copy is changed and set
        // back because setNodeValues() takes all five records at once.
        records[1] = {c.rangeFrom, c.rangeTo, 0.5};
        d.view->setNodeValues(records);
        d.view->timeSpan[0] = 6.;
        d.view->playPositions[0] = c.position;
        d.view->buildCurves();
        RecordingDrawContext context(CRect(0, 0, 400, 300));
        d.view->draw(&context);
        std::vector<DrawRecord> markers;
        for (const auto& r : context.recordsOf(DrawRecord::Op::Bitmap))
            if (r.bitmapName == "cursorBmp1")
                markers.push_back(r);
        ASSERT_EQ(markers.size(), c.markers);
        if (c.markers) {
            const double x = 25.125 * c.position;
            EXPECT_NEAR(markers[0].rect.getCenter().x, 10. + 1. + x, 1e-9);
            EXPECT_NEAR(markers[0].rect.getCenter().y, 20. + d.view->curvePoints(0)[static_cast<int>(x)].y,
                        1e-9);
            EXPECT_EQ(markers[0].rect.getWidth(), 17.);
        }
        // A range shows as one line at alpha 64 and one solid rectangle, both in the modulator
        // colour.
        CColor band = kRed;
        band.alpha = 64;
        EXPECT_EQ(countOf(context, DrawRecord::Op::Line, band), c.ranges);
        EXPECT_EQ(countOf(context, DrawRecord::Op::Rect, kRed), c.ranges);
    }
    // The drop highlight covers the handle grown by the margin.
    Display d;
    d.view->setColour(EnvelopeDisplay::kLfoPointHoverBorderFill, kBlue);
    d.layout(1, kWide);
    d.view->selectedEnvelope = 1;
    d.view->dropHandle = 4;
    RecordingDrawContext context(CRect(0, 0, 400, 300));
    d.view->draw(&context);
    const auto ellipses = context.recordsOf(DrawRecord::Op::Ellipse);
    ASSERT_FALSE(ellipses.empty());
    EXPECT_EQ(ellipses.back().color, kBlue);
    // The highlight is the last ellipse drawn, so it lies on top of the others. The 5 px handle
    // grows by 5.5 on each side to 16 px. It is copied into a new CRect because extend() changes
    // the rectangle it is called on.
    EXPECT_EQ(ellipses.back().rect, CRect(d.view->nodeRect(1, 4)).extend(5.5, 5.5).offset(10, 20));
}

TEST(EnvelopeDisplay, SampledCurvesAreTheEnvelopeTheEngineRenders)
{
    // Attack 0.2 s, hold 0.1, decay 0.5 to 0.4, release 1; curves 0.2 / 0.7 / 0.9; start and end 0.1.
    const Values v = {0.1, 0.2, 0.1, 0.5, 0.4, 1., 0.1, 0.2, 0.7, 0.9, 120.};
    Display d(CRect(0, 0, 300, 150));
    d.view->fitToWidth = true;
    d.layout(0, v);
    d.layout(1, v);
    d.recordsFor(v);
    d.view->shownEnvelopes = {true, true, false, false};
    d.view->buildCurves();

    // The engine at the rate that puts the envelope's 1.8 s into the display's 65,535 samples,
    // released when the decay ends.
    EnvState module{0};
    SkEnv env;
    double values[13] = {};
    // Undoes the engine's time scale, seconds = 32 × value^5: 1 s becomes (1 / 32)^0.2 = 0.5. The
    // sustain is passed as a square root for the same reason, as the engine squares it.
    auto timeValue = [](double s) { return std::pow((s + 1e-9) / 32., 0.2); };
    values[SkEnv::kAttack] = timeValue(0.2);
    values[SkEnv::kHold] = timeValue(0.1);
    values[SkEnv::kDecay] = timeValue(0.5);
    values[SkEnv::kSustain] = std::sqrt(0.4);
    values[SkEnv::kRelease] = timeValue(1.);
    values[SkEnv::kCurve1] = 0.2;
    values[SkEnv::kCurve2] = 0.7;
    values[SkEnv::kCurve3] = 0.9;
    values[SkEnv::kStart] = 0.1;
    values[SkEnv::kEnd] = 0.1;
    values[SkEnv::kTimingScale] = 0.5;
    env.bind(&module, nullptr, 0);
    // The engine reads its settings from this local array, which must stay alive while env steps.
    env.live().values = values;
    // The values are marked as changed before the restart, so that the envelope begins with these
    // settings.
    env.markAllChanged();
    env.restart();
    TransportState transport;
    // Attack, hold, decay and release add up to 0.2 + 0.1 + 0.5 + 1 = 1.8 s, so the rate is about
    // 36,408 steps a second.
    transport.sampleRate = 65535. / 1.8;

    const double row = 1. / d.view->graphHeight;
    double worst[2] = {0., 0.};
    // Starts at 1, since sample i is compared after i steps and sample 0 lies before the first.
    for (int32_t i = 1; i < EnvelopeDisplay::kSamples; ++i) {
        env.step(transport);
        // The drawing has no stretch for the sustain, so the release starts as soon as the engine
        // reports it; a delay would shift the rest of the comparison.
        if (!env.released() && env.inSustain())
            env.release();
        for (int e = 0; e < 2; ++e)
            worst[e] = std::max(worst[e], std::fabs(d.view->samples(e)[i] - env.level()));
    }
    // Within one pixel row (the peak and the sustain stand one row low) and a few samples of
    // rounding of the stage lengths.
    EXPECT_LT(worst[0], 1.2 * row) << "the selected envelope, shaped by the modulation records";
    EXPECT_LT(worst[1], 1.2 * row) << "an envelope shown behind it, shaped by its stored curves";
}

TEST(EnvelopeDisplay, DrawsThroughItsImagesInAFrame)
{
    Framed f;
    auto background = view_test::halvesBitmap();
    f.view->setBackground(background.get());
    f.view->graphDirty = true;
    f.view->invalid();
    f.harness.render();
    ASSERT_NE(f.view->backgroundImage(), nullptr);
    ASSERT_NE(f.view->graphImage(), nullptr);
    EXPECT_EQ(f.view->backgroundImage()->getPlatformBitmap()->getScaleFactor(), 2.);
    EXPECT_FALSE(f.view->graphDirty);
    // Without a background bitmap there is no grid, and it is tried again at every redraw.
    Framed bare;
    bare.view->invalid();
    bare.harness.render();
    // The grid image needs the background bitmap, the graph image doesn't.
    EXPECT_EQ(bare.view->backgroundImage(), nullptr);
    EXPECT_NE(bare.view->graphImage(), nullptr);
}
