// The multisample key and velocity map on its own: cells from regions (clamped ends, zero widths,
// file names), the highlighted cell and its name, the empty map, and its clicks.
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Osc/MultiSampleMappingDisplay.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vgui::CPoint;
using vgui::CRect;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

// 125 + 3 = 128 pixels across (one per key column), 148 - 20 = 128 rows of one pixel.
const CRect kMapRect(10., 10., 135., 158.);

// Stores the numbers as given, even out of range or in the wrong order, because putting them right
// is the display's task. The region refers to the sample by pointer, so the tests declare their
// samples first.
libsfz::Region mapRegion(libsfz::Sample* sample, int lokey, int hikey, int lovel, int hivel)
{
    libsfz::Region r;
    r.sample = sample;
    r.lokey = lokey;
    r.hikey = hikey;
    r.lovel = lovel;
    r.hivel = hivel;
    return r;
}

}  // namespace

// Each case lays out one region by itself and compares the resulting cell in key and velocity
// units, before any scaling to pixels.
TEST(MultiSampleMappingDisplay, CellsClampTheirEndsAndNameTheSampleFile)
{
    libsfz::Sample forward("/lib/piano/Piano.C4.wav");
    libsfz::Sample backward("C:\\lib\\piano\\Soft C5.flac");
    libsfz::Sample bare("/lib/noext");
    struct Case
    {
        const char* what;
        libsfz::Region region;
        // x0 is lokey and x1 is hikey + 1, both held to 0..127, with x1 never left of x0: keys -5
        // to 10 give 0 and 11, keys 90 to 20 give 90 and 90. Rows count from the top, so y0 is 127
        // - hivel and y1 is 128 - lovel, held the same way: velocities 1 to 100 give 27 and 127.
        double x0, x1, y0, y1;
        // The part after the last slash or backslash, without its last extension: "Piano.C4.wav"
        // keeps its inner dot, and "noext" stays whole.
        const char* name;
    } cases[] = {
        {"whole range", mapRegion(&forward, 0, 127, 0, 127), 0., 127., 0., 127., "Piano.C4"},
        {"lokey above hikey + 1: no width", mapRegion(&backward, 90, 20, 1, 100), 90., 90., 27., 127.,
         "Soft C5"},
        {"key 127 alone has no width", mapRegion(&bare, 127, 127, 64, 64), 127., 127., 63., 64., "noext"},
        {"velocities 0 and 200", mapRegion(&forward, -5, 10, 200, 0), 0., 11., 127., 127., "Piano.C4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view_test::LogListener listener;
        MultiSampleMappingDisplay display(kMapRect, &listener, 1);
        display.setRegions({&c.region});
        ASSERT_EQ(display.cells.size(), 1u);
        const auto& cell = display.cells[0];
        EXPECT_EQ(cell.x0, c.x0);
        EXPECT_EQ(cell.x1, c.x1);
        EXPECT_EQ(cell.y0, c.y0);
        EXPECT_EQ(cell.y1, c.y1);
        EXPECT_EQ(cell.name, c.name);
        // The cell refers to the caller's region and not to a copy, so the regions must stay alive
        // while the display uses them.
        EXPECT_EQ(cell.region, &c.region);
    }
}

TEST(MultiSampleMappingDisplay, DrawsTheHighlightedCellWithItsNameUntilTheRegionsChange)
{
    libsfz::Sample sample("/lib/piano/Piano.C4.wav");
    const auto full = mapRegion(&sample, 0, 127, 0, 127);
    const auto upper = mapRegion(&sample, 64, 127, 100, 127);
    view_test::LogListener listener;
    listener.colours["_2DWaveLine"] = vgui::CColor(1, 2, 3, 255);
    MultiSampleMappingDisplay display(kMapRect, &listener, 1);

    // Before setRegions there are no cells, and the draw must leave no record at all, not even a
    // background.
    RecordingDrawContext empty(CRect(0., 0., 200., 200.));
    display.draw(&empty);
    EXPECT_TRUE(empty.getRecords().empty()) << empty.dump();

    display.setRegions({&full, &upper});
    display.highlightedRegion = &full;
    // The cell covers 0 to 127 at one pixel per unit and would end at 10 + 127 = 137; the
    // rectangle stops one pixel short of that.
    EXPECT_EQ(display.cellRect(display.cells[0]), CRect(10., 10., 136., 136.));
    RecordingDrawContext context(CRect(0., 0., 200., 200.));
    display.draw(&context);
    const auto texts = context.recordsOf(DrawRecord::Op::Text);
    // Two cells are drawn but there is one text, the name of the highlighted cell.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Piano.C4");
    const auto gradients = context.recordsOf(DrawRecord::Op::Gradient);
    // One gradient for each cell, in the order in which the regions were given.
    ASSERT_EQ(gradients.size(), 2u);
    EXPECT_EQ(gradients[0].rect, CRect(10., 10., 136., 136.));
    EXPECT_EQ(gradients[1].rect, display.cellRect(display.cells[1]));
    const auto strokes = context.recordsOf(DrawRecord::Op::Path);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].color, vgui::CColor(1, 2, 3, 255));

    // A region outside the list highlights nothing; new regions clear the highlight.
    const auto stranger = mapRegion(&sample, 0, 1, 0, 1);
    display.highlightedRegion = &stranger;
    RecordingDrawContext none(CRect(0., 0., 200., 200.));
    display.draw(&none);
    EXPECT_TRUE(none.recordsOf(DrawRecord::Op::Text).empty());
    display.highlightedRegion = &full;
    // The new list contains the highlighted region again, and the highlight is cleared
    // nevertheless.
    display.setRegions({&full});
    EXPECT_EQ(display.highlightedRegion, nullptr);
}

TEST(MultiSampleMappingDisplay, ALeftClickTellsOneAndARightClickNothing)
{
    view_test::LogListener listener;
    FrameHarness harness{{200., 200.}};
    auto* display = harness.add(new MultiSampleMappingDisplay(kMapRect, &listener, 1));
    // The right click comes first, while the value is still 0 and the log empty, so any effect of
    // it would show.
    harness.click(CPoint(50., 50.), vgui::MouseButton::Right);
    EXPECT_EQ(display->getValue(), 0.f);
    EXPECT_EQ(listener.log.text, "");
    harness.click(CPoint(50., 50.));
    EXPECT_EQ(display->getValue(), 1.f);
    // The click is reported as a plain value change, without begin and end around it.
    EXPECT_EQ(listener.log.text, "1");
}
