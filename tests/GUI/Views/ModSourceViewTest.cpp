// One tab of the modulation-source strip on its own in a frame: click against drag, labels of
// named and numbered tabs, the X and Y halves, badge, ring, background frames and drag image.
#include "LogListener.h"
#include "ViewTestSupport.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/ModSourceView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

// Each test builds its own TabFixture, feeds it setter calls or harness mouse events, and then
// reads back either the listener's log and counters or the records of a draw into a recording
// context. A new fixture brings a new view and listener, so no test depends on what an earlier one
// left behind. The default geometry, 40 wide and 24 high from (20, 10), is built into the expected
// numbers: x = 40 parts the two halves, and moves below y = 34 count as outside.
constexpr int32_t kTabWheel = 1;
constexpr int32_t kTabEnv1 = 2;
constexpr int32_t kTabLFO3 = 8;
constexpr int32_t kTabVelo = 16;
constexpr int32_t kTabNote = 17;
constexpr int32_t kTabLFO3Y = 41;

// Counts the drag starts and hover texts the tab asks of its page.
struct TabListener : view_test::LogListener
{
    int drags = 0;
    int hoverTexts = 0;
    bool getHoverText(CControl*) override
    {
        ++hoverTexts;
        return false;
    }
    void beginControlDrag(CView*, CPoint&, const CButtonState&) override { ++drags; }
};

// A tab at (20, 10) in a frame.
struct TabFixture
{
    // The width moves just the right edge: 40 gives x from 20 to 60, 80 gives 20 to 100, and y
    // stays 10 to 34.
    explicit TabFixture(double width = 40.)
    {
        tab = harness.add(new ModSourceView(CRect(20, 10, 20 + width, 34), &listener, 5));
    }
    std::vector<DrawRecord> draw(DrawRecord::Op op)
    {
        // A new context for each call keeps the records to a single draw, so the counts checked by
        // the tests do not add up over calls.
        RecordingDrawContext context(CRect(0, 0, 300, 100));
        tab->draw(&context);
        return context.recordsOf(op);
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const auto& r : draw(DrawRecord::Op::Text))
            out.push_back(r.text);
        return out;
    }

    // Declared before the harness so that it is destroyed after it: the tab holds a pointer to
    // this listener.
    TabListener listener;
    FrameHarness harness{{300., 100.}};
    ModSourceView* tab = nullptr;
};

}  // namespace

TEST(ModSourceView, ShareTheOneTableOfSourceNames)
{
    EXPECT_EQ(modSourceNames.size(), 60u);
    EXPECT_STREQ(modSourceName(0), "\xE2\x80\x94");
    EXPECT_STREQ(modSourceName(59), "NoteOn Rand (Discrete)");
    EXPECT_EQ(modSourceName(17), modSourceNames[17]);
    // 60 is the first index past the end. The lookup answers it with an empty string, while the
    // setters below fall back to source 0, whose name is the dash.
    EXPECT_STREQ(modSourceName(60), "");
    TabFixture f;
    // One index below the range, the first one above it and one far above; both the source and the
    // Y source must read 0 afterwards.
    for (int32_t bad : {-1, 60, 1000}) {
        f.tab->setSource(bad);
        EXPECT_EQ(f.tab->getSource(), 0) << bad;
        EXPECT_EQ(f.tab->getDragText(), "\xE2\x80\x94") << "the dash, upper-cased unchanged";
        f.tab->setYSource(bad);
        EXPECT_EQ(f.tab->getYSource(), 0);
    }
}

TEST(ModSourceView, ClickSelectsOnReleaseAndADragOutStartsOnce)
{
    TabFixture click;
    click.harness.mouseDown({30, 20});
    EXPECT_EQ(click.listener.log.text, "begin");
    // Still inside the tab (x 20 to 60, y 10 to 34), so this small move must not turn the click
    // into a drag.
    click.harness.mouseMove({35, 22});
    click.harness.mouseUp({35, 22});
    EXPECT_EQ(click.listener.log.text, "begin 0 end") << "the value report comes on release";
    EXPECT_EQ(click.listener.drags, 0);

    // -1 stands for a tab without a number and 2 for a numbered one; a plain drag must behave the
    // same on both.
    for (int32_t number : {-1, 2}) {
        SCOPED_TRACE(number);
        TabFixture drag;
        drag.tab->setNumber(number);
        drag.harness.mouseDown({30, 20});
        drag.harness.mouseMove({30, 60});
        // A second move outside, which must not start another drag: the count stays at 1.
        drag.harness.mouseMove({30, 80});
        drag.harness.mouseUp({30, 80});
        EXPECT_EQ(drag.listener.drags, 1);
        EXPECT_EQ(drag.listener.log.text, "begin end") << "a drag selects nothing";
    }
    // The right button is not the tab's.
    TabFixture right;
    right.harness.click({30, 20}, MouseButton::Right);
    EXPECT_EQ(right.listener.log.text, "");

    // Shift on a numbered tab hands every move outside to the page's own Shift drag.
    TabFixture shift;
    // Numbers count from 0, so 0 is already a numbered tab and not the "no number" value, which is
    // -1.
    shift.tab->setNumber(0);
    shift.harness.mouseDown({30, 20}, MouseButton::Left, ModifierKey::Shift);
    shift.harness.mouseMove({30, 60}, ModifierKey::Shift);
    shift.harness.mouseMove({30, 70}, ModifierKey::Shift);
    shift.harness.mouseUp({30, 70}, ModifierKey::Shift);
    // Two moves outside give two calls, where the plain drag above gives one for the same number
    // of moves. The log keeps its 0 as well, so a Shift drag does not suppress the report on
    // release.
    EXPECT_EQ(shift.listener.drags, 2);
    EXPECT_EQ(shift.listener.log.text, "begin 0 end");
}

TEST(ModSourceView, LabelsOfNamedAndNumberedTabs)
{
    struct Case
    {
        const char* what;
        double width;
        // number is zero-based and drawn plus one, so 2 reads "3", and -1 means no number. A
        // ySource of 0 means there is no Y half. hoveredHalf is 0 for none, 1 for the left or X
        // half and 2 for the right or Y half.
        int32_t source, number, ySource, hoveredHalf;
        std::vector<std::string> texts;
    };
    // The widths 60 and 61 pin the limit: the name needs more than 60. It is then drawn as a text
    // of its own with a trailing space, so two records are expected. The last row shows that a
    // hovered half alone does not bring up X and Y; a Y source is needed too.
    const std::vector<Case> cases = {
        {"an envelope", 40, kTabEnv1, -1, 0, 0, {"ENV 1"}},
        {"velocity", 40, kTabVelo, -1, 0, 0, {"VELO"}},
        {"note", 40, kTabNote, -1, 0, 0, {"NOTE"}},
        {"the mod wheel draws only its frame", 40, kTabWheel, -1, 0, 0, {}},
        {"a tab of 60 px shows only its number", 60, kTabLFO3, 2, 0, 0, {"3"}},
        {"a wider tab names the LFO", 61, kTabLFO3, 2, 0, 0, {"LFO ", "3"}},
        {"XY halves not hovered: the label", 40, kTabLFO3, 2, kTabLFO3Y, 0, {"3"}},
        {"XY halves while hovered", 40, kTabLFO3, 2, kTabLFO3Y, 1, {"X", "Y"}},
        {"a hovered half without a Y source: the label", 40, kTabLFO3, 2, 0, 2, {"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TabFixture f(c.width);
        f.tab->setSource(c.source);
        f.tab->setNumber(c.number);
        f.tab->setYSource(c.ySource);
        f.tab->setHoveredHalf(c.hoveredHalf);
        EXPECT_EQ(f.texts(), c.texts);
    }
    // The hovered half is bright, the other dimmed, with a separator between.
    TabFixture f;
    f.tab->setNumber(2);
    f.tab->setYSource(kTabLFO3Y);
    f.tab->setHoveredHalf(2);
    const auto texts = f.draw(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 2u);
    // X is drawn first and Y second. With half 2 hovered, X gets the half-transparent 128 and Y
    // the full 255.
    EXPECT_EQ(texts[0].color.alpha, 128);
    EXPECT_EQ(texts[1].color.alpha, 255);
    const auto lines = f.draw(DrawRecord::Op::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The separator stands at the middle, 20 + 40 / 2 = 40, and runs from 6 below the top edge
    // (16) to 4 above the bottom edge (30).
    EXPECT_EQ(lines[0].points, (std::vector<CPoint>{{40, 16}, {40, 30}}));
    EXPECT_EQ(lines[0].lineWidth, 0.5);
}

TEST(ModSourceView, HalvesFollowThePointerAndAskForHoverTextInXYMode)
{
    TabFixture f;
    f.tab->setNumber(2);
    f.tab->setYSource(kTabLFO3Y);
    f.harness.mouseMove({25, 20});
    EXPECT_EQ(f.tab->getHoveredHalf(), 1);
    f.harness.mouseMove({55, 20});
    EXPECT_EQ(f.tab->getHoveredHalf(), 2);
    // While the right half is hovered, the Y source takes the place of the tab's main source.
    EXPECT_EQ(f.tab->getEffectiveSource(), kTabLFO3Y);
    f.harness.mouseMove({200, 80});
    EXPECT_EQ(f.tab->getHoveredHalf(), 0);
    // One request for each change of half: none to left, left to right, and right to none on
    // leaving the tab.
    EXPECT_EQ(f.listener.hoverTexts, 3);

    TabFixture named;
    named.tab->setSource(kTabEnv1);
    named.harness.mouseMove({25, 20});
    named.harness.mouseMove({55, 20});
    EXPECT_EQ(named.listener.hoverTexts, 0) << "only an XY tab asks";
}

TEST(ModSourceView, BackgroundFramesBadgeAndRing)
{
    struct FrameCase
    {
        bool selected, highlighted;
        // frame is the expected row in the background bitmap. Selected and highlighted gives 2,
        // selected alone 3, highlighted alone 1 and neither 0. With three frames there is no row
        // 3, so a selected tab falls back to 2.
        int32_t subPixmaps, frame;
    };
    for (const auto& c : std::vector<FrameCase>{{true, true, 4, 2},
                                                {true, false, 4, 3},
                                                {true, false, 3, 2},
                                                {false, true, 4, 1},
                                                {false, false, 4, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.selected << c.highlighted << c.subPixmaps);
        TabFixture f;
        f.tab->setSource(kTabEnv1);
        f.tab->setBackground(view_test::halvesBitmap());
        // One more than the tab's height of 24, so the expected offsets can come only from the
        // frame height: frame 3 starts at 3 * 25 = 75.
        f.tab->setFrameHeight(25.);
        f.tab->setFrameCount(c.subPixmaps);
        f.tab->setValue(c.selected ? 1.f : 0.f);
        f.tab->setHighlighted(c.highlighted);
        const auto bitmaps = f.draw(DrawRecord::Op::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u);
        EXPECT_EQ(bitmaps[0].offset.y, c.frame * 25.);
    }
    // A numbered tab stretches its frame in three slices.
    TabFixture numbered(80.);
    numbered.tab->setNumber(0);
    numbered.tab->setBackground(view_test::halvesBitmap());
    const auto slices = numbered.draw(DrawRecord::Op::Bitmap);
    ASSERT_EQ(slices.size(), 3u);
    // The end slices are 6 wide and the middle one takes the rest. It overlaps each end by one
    // pixel, 25 to 26 and 94 to 95, so the joins leave no gap.
    EXPECT_EQ(slices[0].rect, CRect(20, 10, 26, 34));
    EXPECT_EQ(slices[1].rect, CRect(25, 10, 95, 34));
    EXPECT_EQ(slices[2].rect, CRect(94, 10, 100, 34));

    // The badge by assignment count and selection, then the ring coloured by the value.
    TabFixture f;
    // The blue of 254 sets this apart from plain white, so a match below shows that the colour
    // came from the listener.
    f.listener.colours["kMyWhiteCColor"] = CColor(255, 255, 254, 255);
    f.listener.colours["LFOLineColor"] = CColor(1, 2, 3, 255);
    f.tab->setBadgeBitmap(view_test::halvesBitmap());
    f.tab->setBadgeOffset(CPoint(2, 1));
    f.tab->setAssignCount(3);
    f.tab->setLiveValue(0.5);
    auto badge = f.draw(DrawRecord::Op::Bitmap);
    ASSERT_EQ(badge.size(), 1u);
    EXPECT_EQ(badge[0].rect, CRect(20 + 40 - 23 + 2, 10 + 5 + 1, 20 + 40 - 23 + 2 + 17, 10 + 5 + 1 + 15));
    // The bitmap's rows are 16 apart and chosen by the assignment count: 3 * 16 = 48. Column 0 is
    // for a tab that is not selected, column 18 for a selected one.
    EXPECT_EQ(badge[0].offset, CPoint(0, 48));
    auto arcs = f.draw(DrawRecord::Op::Arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].color, CColor(1, 2, 3, 255));
    EXPECT_DOUBLE_EQ(arcs[0].startAngle, 135.);
    // The ring spans 270 degrees from 135, so a live value of 0.5 ends it at 135 + 0.5 * 270 =
    // 270.
    EXPECT_DOUBLE_EQ(arcs[0].endAngle, 135. + 135.);
    EXPECT_EQ(arcs[0].lineWidth, 2.);
    f.tab->setValue(1.f);
    // Far above 1, to show that the ring stops at its full sweep, ending at 405 degrees.
    f.tab->setLiveValue(7.);
    EXPECT_EQ(f.draw(DrawRecord::Op::Bitmap)[0].offset, CPoint(18, 48)) << "the selected column";
    arcs = f.draw(DrawRecord::Op::Arc);
    EXPECT_EQ(arcs[0].color, CColor(255, 255, 254, 255)) << "the selected tab's ring";
    EXPECT_DOUBLE_EQ(arcs[0].endAngle, 135. + 270.);
    // No live value means no ring at all, unlike a value of 0, which is still a value.
    f.tab->setLiveValue(std::nullopt);
    EXPECT_TRUE(f.draw(DrawRecord::Op::Arc).empty());
}

TEST(ModSourceView, DragImageText)
{
    struct Case
    {
        // The suffix X or Y needs both a Y source and a hovered half: source 8 with half 2 but no
        // Y source stays "LFO 3". The text also differs from the tab's own label, since the wheel
        // has a text here and the LFO is named although the tab is just 40 wide.
        int32_t source, number, ySource, hoveredHalf;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{{kTabWheel, -1, 0, 0, "M.W."},
                                           {kTabNote, -1, 0, 0, "NOTE"},
                                           {kTabEnv1, -1, 0, 1, "ENV 1"},
                                           {kTabVelo, -1, 0, 0, "VELO"},
                                           {kTabLFO3, 2, 0, 2, "LFO 3"},
                                           {kTabLFO3, 2, kTabLFO3Y, 0, "LFO 3"},
                                           {kTabLFO3, 2, kTabLFO3Y, 1, "LFO 3 X"},
                                           {kTabLFO3, 2, kTabLFO3Y, 2, "LFO 3 Y"},
                                           {33, -1, 0, 0, "PITCH BEND"}}) {
        TabFixture f;
        f.tab->setSource(c.source);
        f.tab->setNumber(c.number);
        f.tab->setYSource(c.ySource);
        f.tab->setHoveredHalf(c.hoveredHalf);
        EXPECT_EQ(f.tab->getDragText(), c.text);
    }
}

TEST(ModSourceView, DragImageDrawsBackgroundTextAndBadge)
{
    TabFixture f;
    f.tab->setSource(kTabLFO3);
    f.tab->setNumber(2);
    f.tab->setYSource(kTabLFO3Y);
    f.tab->setAssignCount(2);
    // The callback draws nothing because the recording context is asked for rectangles and
    // offsets, not for pixels; what counts is the size of 120 by 38.
    auto background = renderBitmapOffscreen({120., 38.}, 1., [](CDrawContext&) {});
    f.tab->setDragBackground(background);
    f.tab->setBadgeBitmap(view_test::halvesBitmap());
    f.tab->setHoveredHalf(1);
    RecordingDrawContext context(CRect(0, 0, 200, 100));
    f.tab->drawDragImage(&context);
    const auto bitmaps = context.recordsOf(DrawRecord::Op::Bitmap);
    ASSERT_EQ(bitmaps.size(), 2u);
    EXPECT_EQ(bitmaps[0].rect, CRect(0, 0, 120, 38));
    // Positions are relative to the drag image's own origin, not to the tab at (20, 10). The badge
    // keeps its size of 17 by 15.
    EXPECT_EQ(bitmaps[1].rect, CRect(70, 11, 87, 26));
    // Row 2 * 16 = 32 for two assignments. The column is the selected one, although this test
    // never sets the tab's value.
    EXPECT_EQ(bitmaps[1].offset, CPoint(18, 32));
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "LFO 3 X");

    // Over the right half of an XY tab the badge is left out.
    f.tab->setHoveredHalf(2);
    RecordingDrawContext right(CRect(0, 0, 200, 100));
    f.tab->drawDragImage(&right);
    EXPECT_EQ(right.recordsOf(DrawRecord::Op::Bitmap).size(), 1u);

    const auto image = f.tab->getDragBitmap(1.5);
    ASSERT_TRUE(image);
    // The size is in pixels at the requested scale: 120 * 1.5 = 180 and 38 * 1.5 = 57.
    EXPECT_EQ(image->getSize(), CPoint(180, 57));
}
