// The zone editor's range display on its own in a frame: hovering the bars' parts, edge and
// whole-bar drags with their limits, typed note names, the hover text and the note strip.
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Osc/ZoneEditorDisplay.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vgui::CPoint;
using vgui::CRect;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

const CPoint kZoneOrigin(10., 10.);
// 256 pixels wide: two pixels per key cell in key mode.
constexpr double kZoneWidth = 256.;

// Puts one display in a frame and records its edits through the listener. Each test, and usually
// each table row, makes a new fixture so that no hover, press or log entry carries over.
struct ZoneFixture
{
    // The flag picks the axis as well as the text: key mode has 128 cells for 0..127, velocity
    // mode 127 cells for 1..127, each about 2.016 pixels wide.
    explicit ZoneFixture(bool keys = true)
    {
        display = harness.add(new ZoneEditorDisplay(
            CRect(kZoneOrigin, CPoint(kZoneWidth, ZoneEditorDisplay::kEditorHeight)), &listener, 7));
        display->showNoteNames = keys;
        display->zones[0] = {60, 71};
        display->zones[1] = {0, 127};
    }
    // A point in the view's own pixels, in window coordinates.
    static CPoint at(double x, double y) { return kZoneOrigin + CPoint(x, y); }
    void hover(double x, double y) { harness.mouseMove(at(x, y)); }
    // Hover, press, moves through the x positions at the same height, release.
    void drag(double x, double y, const std::vector<double>& xs)
    {
        // The hover comes first because a press acts on the row and part under the pointer;
        // without it the press is not consumed and nothing is dragged.
        hover(x, y);
        harness.mouseDown(at(x, y));
        for (double to : xs)
            harness.mouseMove(at(to, y));
        // Releasing at the last x adds no further movement. With no moves the press position is
        // used, since back() must not be called on an empty vector.
        harness.mouseUp(at(xs.empty() ? x : xs.back(), y));
    }
    ZoneEditorDisplay::Zone zone(int row) const { return display->zones[size_t(row)]; }
    std::string log() const { return listener.log.text; }

    // Declared before the harness and so destroyed after it, because the display is given this
    // listener's address.
    view_test::LogListener listener;
    FrameHarness harness{{300., 300.}};
    ZoneEditorDisplay* display = nullptr;
};

using Zone = ZoneEditorDisplay::Zone;

}  // namespace

TEST(ZoneEditorDisplay, HoverFindsRowAndPartWithinThirteenPixelsOfTheCentre)
{
    // Row 0 holds 60..71: its bar runs from x 120 to 144, centred at y 6.5.
    struct Case
    {
        const char* what;
        double x, y;
        // Part 1 is the low edge, 2 the high edge and 3 the whole bar; row -1 means that nothing
        // is hovered. Rows are 40 pixels apart, so the second one is centred at y 46.5.
        int row, part;
    } cases[] = {
        {"inside the bar", 130., 6.5, 0, 3},
        {"near the low edge", 126., 6.5, 0, 1},
        {"beyond the low end, within the edge", 114., 6.5, 0, 1},
        {"near the high edge", 150., 6.5, 0, 2},
        {"13 px below the centre", 130., 19.5, 0, 3},
        {"13.5 px below the centre", 130., 20., -1, 3},
        {"left of the bar, outside the edge", 60., 6.5, -1, 3},
        {"second row, full range", 128., 46.5, 1, 3},
        {"past the last row", 128., 230., -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneFixture f;
        f.hover(c.x, c.y);
        EXPECT_EQ(f.display->hoveredRow, c.row);
        // The part has no meaning without a row, so the 3 in the table's missed cases is only a
        // filler.
        if (c.row >= 0) {
            EXPECT_EQ(f.display->hoveredPart, c.part);
        }
        // Cursor 0 goes with no row, 9 with the whole bar and 2 with either edge.
        EXPECT_EQ(f.display->currentCursor, c.row < 0 ? 0 : c.part == 3 ? 9 : 2);
    }
    // A one-key bar: both edges are within reach; the low one wins.
    ZoneFixture f;
    // The bar covers x 120 to 122, so x 121 is one pixel from both edges.
    f.display->zones[0] = {60, 60};
    f.hover(121., 6.5);
    EXPECT_EQ(f.display->hoveredPart, 1);
    f.harness.leaveWindow();
    EXPECT_EQ(f.display->hoveredRow, -1);
}

// A dragged edge is clamped at the other one, whereas typed bounds in the wrong order are swapped.
// For {60, 71}, dragging the low edge to x 160 points at key 80 and gives {71, 71}.
TEST(ZoneEditorDisplay, DragsStopAtTheOtherEdgeTheAxisEndsAndNeverInvert)
{
    struct Case
    {
        const char* what;
        bool keys;
        Zone start;
        // Where the press lands, which decides the part: for {60, 71} x 120 is the low edge, 144
        // the high edge and 130 the whole bar. In velocity mode 20 begins at 19 * 256 / 127, about
        // 38.3, so 40.3 still takes the low edge.
        double x;
        std::vector<double> moves;
        Zone end;
    } cases[] = {
        {"low edge past the high edge", true, {60, 71}, 120., {160., 200.}, {71, 71}},
        {"low edge to the left end", true, {60, 71}, 120., {0.}, {0, 71}},
        {"high edge past the low edge", true, {60, 71}, 144., {100., 0.}, {60, 60}},
        {"high edge beyond the view", true, {60, 71}, 144., {290.}, {60, 127}},
        {"velocity low edge beyond the left end stops at 1", false, {20, 40}, 40.3, {-9.}, {1, 40}},
        {"whole bar, less than a cell", true, {60, 71}, 130., {131.5}, {60, 71}},
        {"whole bar, five cells", true, {60, 71}, 130., {140.}, {65, 76}},
        {"whole bar against the end, then back at once",
         true,
         {110, 125},
         236.,
         {300., 320., 316.},
         {110, 125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneFixture f(c.keys);
        f.display->zones[0] = c.start;
        f.drag(c.x, 6.5, c.moves);
        EXPECT_EQ(f.zone(0), c.end) << f.zone(0).low << ".." << f.zone(0).high;
        EXPECT_LE(f.zone(0).low, f.zone(0).high);
        EXPECT_EQ(f.log().substr(0, 5), "begin");
        EXPECT_EQ(f.log().substr(f.log().size() - 3), "end");
        EXPECT_FALSE(f.display->isEditing());
    }
    // At the end the bar stops; the pointer's reversal moves it without catching up first.
    ZoneFixture f;
    f.display->zones[0] = {110, 125};
    f.hover(236., 6.5);
    f.harness.mouseDown(ZoneFixture::at(236., 6.5));
    // 64 pixels would be 32 keys, but only two are left above 125, so the whole bar stops at {112,
    // 127} and keeps its width.
    f.harness.mouseMove(ZoneFixture::at(300., 6.5));
    EXPECT_EQ(f.zone(0), (Zone{112, 127}));
    f.harness.mouseMove(ZoneFixture::at(320., 6.5));
    EXPECT_EQ(f.zone(0), (Zone{112, 127}));
    // Four pixels back from 320 are two keys down. Measured from the press at 236 the pointer
    // would still be 40 keys to the right and the bar would stay at the end.
    f.harness.mouseMove(ZoneFixture::at(316., 6.5));
    EXPECT_EQ(f.zone(0), (Zone{110, 125}));
    f.harness.mouseUp(ZoneFixture::at(316., 6.5));
    // Two entries between begin and end for three moves: the one to 320 changed nothing and
    // reports nothing.
    EXPECT_EQ(f.log(), "begin 0 0 end");
}

TEST(ZoneEditorDisplay, OnlyALeftPressOnAHoveredPartIsTaken)
{
    ZoneFixture f;
    f.hover(130., 6.5);
    // The bar is hovered here, so the button alone is the reason for the refusal; the left press
    // below fails for its place instead.
    EXPECT_FALSE(f.harness.mouseDown(ZoneFixture::at(130., 6.5), vgui::MouseButton::Right).consumed);
    f.harness.mouseUp(ZoneFixture::at(130., 6.5));
    f.hover(60., 6.5);
    EXPECT_FALSE(f.harness.mouseDown(ZoneFixture::at(60., 6.5)).consumed);
    f.harness.mouseUp(ZoneFixture::at(60., 6.5));
    EXPECT_EQ(f.log(), "");
}

// C3 is 60, which makes C-2 0 and G8 127. Part 3 sets both bounds, parts 1 and 2 only their own,
// so C4 (72) as the low bound of {60, 71} gives 72..71, swapped to {71, 72}.
TEST(ZoneEditorDisplay, TypedNoteNamesSetOneRange)
{
    struct Case
    {
        const char* what;
        int part;
        std::string text;
        Zone end;
    } cases[] = {
        {"two names, lower case", 3, "c3 - e3", {60, 64}},
        {"two names reversed are swapped", 3, "E3-C3", {60, 64}},
        {"one name gives one note", 3, "D3", {62, 62}},
        {"a second name that is none", 3, "C3 - Q", {60, 60}},
        {"the lowest note, its minus sign not a separator", 3, "C-2", {0, 0}},
        {"a kilobyte after a name", 3, "C3" + std::string(1022, 'x'), {60, 60}},
        {"a non-ASCII dash", 3, "C3 \xe2\x80\x93 E3", {60, 60}},
        {"no name at the start", 3, "X3 - E3", {60, 71}},
        {"low bound above the high one is swapped", 1, "C4", {71, 72}},
        {"high bound", 2, "g3", {60, 67}},
        {"a bound that is no name", 2, "G 3", {60, 71}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneFixture f;
        f.display->applyZoneTextEntry(0, c.part, c.text);
        EXPECT_EQ(f.zone(0), c.end) << f.zone(0).low << ".." << f.zone(0).high;
        // An expected range equal to the fixture's {60, 71} stands for a refused text: no edit is
        // logged and no row becomes hovered. An accepted text makes one begin and end pair and
        // leaves its row hovered.
        const bool changed = !(c.end == Zone{60, 71});
        EXPECT_EQ(f.log(), changed ? "begin 0 end" : "");
        EXPECT_EQ(f.display->hoveredRow, changed ? 0 : -1);
    }
    ZoneFixture f;
    // Row -1 is what the display holds when nothing is hovered, so an entry for it must be ignored
    // even with a valid name.
    f.display->applyZoneTextEntry(-1, 3, "C3");
    EXPECT_EQ(f.log(), "");
}

TEST(ZoneEditorDisplay, HoverTextNamesTheEdgeAndStaysInsideTheView)
{
    ZoneFixture f;
    f.display->zones[0] = {110, 127};
    // The bar runs from x 220 to 256. Half a pixel from its end is the high edge, while 240 below
    // is 16 pixels away and gives the whole range.
    f.hover(255.5, 6.5);
    ASSERT_EQ(f.display->hoveredPart, 2);
    EXPECT_EQ(f.display->getHoverText(), "G8");
    f.hover(240., 6.5);
    ASSERT_EQ(f.display->hoveredPart, 3);
    EXPECT_EQ(f.display->getHoverText(), "D7 - G8");
    // The low edge of a bar at the right end: its name would start at the bar and run out.
    f.display->zones[0] = {127, 127};
    f.hover(255., 6.5);
    ASSERT_EQ(f.display->hoveredPart, 1);
    f.harness.mouseDown(ZoneFixture::at(255., 6.5));

    RecordingDrawContext context(CRect(0., 0., 300., 300.));
    f.display->draw(&context);
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "G8");
    // The width depends on the context's current font, so the font of the hover text has to be set
    // before measuring.
    context.setFont(vgui::kNormalFontSmaller);
    const double width = context.getStringWidth("G8");
    // The bar starts 2 pixels before the view's right end, so only a wider text has to be shifted
    // left to fit.
    ASSERT_GT(width, 2.);
    EXPECT_DOUBLE_EQ(texts[0].points[0].x, kZoneOrigin.x + kZoneWidth - width);
    EXPECT_DOUBLE_EQ(texts[0].points[0].y, kZoneOrigin.y + 26.);
    f.harness.mouseUp(ZoneFixture::at(255., 6.5));

    ZoneFixture velocities(false);
    velocities.display->zones[0] = {1, 100};
    velocities.hover(2., 6.5);
    // Velocity mode shows the plain number instead of a note name.
    EXPECT_EQ(velocities.display->getHoverText(), "1");
}

TEST(ZoneEditorDisplay, DrawsVelocityCellsFromTheLeftEdgeAndTheNoteStrip)
{
    struct Case
    {
        const char* what;
        bool keys;
        Zone zone;
        CRect bar;
    } cases[] = {
        {"key 0", true, {0, 0}, CRect(10., 10., 12., 23.)},
        {"velocity 1 starts at the left edge", false, {1, 1}, CRect(10., 10., 12., 23.)},
        {"velocity 127 ends at the right edge", false, {127, 127}, CRect(264., 10., 266., 23.)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZoneFixture f(c.keys);
        f.display->zones[0] = c.zone;
        // Both sources are set in both modes. The count of seven shows that each mode draws only
        // its own: the held note 60 for keys, the last velocity for velocities.
        f.display->notesOn[60] = true;
        f.display->lastVelocity = 127;
        RecordingDrawContext context(CRect(0., 0., 300., 300.));
        f.display->draw(&context);
        const auto rects = context.recordsOf(DrawRecord::Op::Rect);
        // Six bars and one strip cell.
        ASSERT_EQ(rects.size(), 7u);
        // Bars land on whole pixels: velocity 127 starts at 10 + 126 * 256 / 127, about 263.98,
        // and is drawn from 264.
        EXPECT_EQ(rects[0].rect, c.bar);
        EXPECT_EQ(rects[0].color, vgui::CColor(84, 159, 102, 255));
        const double cell = kZoneWidth / (c.keys ? 128. : 127.);
        const double x = 10. + (c.keys ? 60. : 126.) * cell;
        // The strip cell is not rounded and ends one pixel short of the next cell: key 60 covers x
        // 130 to 131.
        EXPECT_EQ(rects[6].rect, CRect(x, 246., x + cell - 1., 253.));
        EXPECT_EQ(rects[6].color, vgui::CColor(255, 255, 0, 255));
    }
}
