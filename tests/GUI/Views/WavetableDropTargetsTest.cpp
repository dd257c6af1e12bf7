// The wavetable import drop targets: the zone under a drop, the split caption, what a drag over
// the target paints and which rectangles the panel offers.
#include "tests/GUI/Views/LogListener.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;
using view_test::LogListener;

namespace {

// Draws the view straight into a recording context and returns its text records in drawing order.
// The comparisons below therefore fix the order of the captions as well as their wording.
std::vector<std::string> texts(CView& view)
{
    RecordingDrawContext context(CRect(0, 0, 400, 400));
    view.draw(&context);
    std::vector<std::string> found;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Text))
        found.push_back(record.text);
    return found;
}

}  // namespace

// The top four fifths are rows of one fifth each, with the codes 0, 1, 2 and 9 from the top; the
// last fifth is four columns with the codes 3 to 6. A point on a border belongs to the zone above
// or to the left: 0.2 of the height is still row 0, and 0.75 of the width is still column 5.
// Points outside the view fall to the nearest zone.
TEST(WavetableDropTargets, DropZoneOfAPointIsItsRowOrBottomColumn)
{
    CView view(CRect(100, 100, 300, 200));
    struct Case
    {
        double fx, fy;
        int32_t zone;
    };
    const Case cases[] = {{0.5, 0.1, 0},  {0.5, 0.2, 0},  {0.5, 0.21, 1}, {0.5, 0.5, 2},
                          {0.5, 0.7, 9},  {0.9, 0.8, 9},  {0.1, 0.9, 3},  {0.3, 0.9, 4},
                          {0.75, 0.9, 5}, {0.76, 0.9, 6}, {2.0, 2.0, 6},  {-1.0, -1.0, 0}};
    // The point is in the coordinates the view's own rectangle uses, so the view's origin is
    // added: the fractions 0.75 and 0.9 become (250, 190).
    for (const auto& c : cases)
        EXPECT_EQ(getImportDropZone(&view, CPoint(100 + 200 * c.fx, 100 + 100 * c.fy)), c.zone)
            << c.fx << ", " << c.fy;
    EXPECT_EQ(getImportDropZone(nullptr, {}), 0);
}

// The frequency is 44100 divided by the frame length, shown rounded: 2048 samples give 21.5,
// printed as 22, and 6000 give 7.35, printed as 7. Octaves are numbered so that the A near 440 Hz
// is A3.
TEST(WavetableDropTargets, SplitCaptionNamesTheFrameFrequencyAndNote)
{
    EXPECT_EQ(splitCaption(2048), "split at: 2048 samples (22 Hz, note: F-1 and -22 cents)");
    EXPECT_EQ(splitCaption(100), "split at: 100 samples (441 Hz, note: A3 and 4 cents)");
    EXPECT_EQ(splitCaption(1), "split at: 1 samples (44100 Hz, note: F10 and -22 cents)");
    // Below note 0 (frames above 5092 samples) the octave is the floor of the division and the
    // name a real note: note -1 is B of octave -3.
    const std::string longest = splitCaption(std::numeric_limits<int32_t>::max());
    EXPECT_NE(longest.find("note: "), std::string::npos) << longest;
    EXPECT_EQ(splitCaption(6000), "split at: 6000 samples (7 Hz, note: B-3 and -83 cents)");
    // Zero samples stand for no split and have no frequency to divide out, so the caption is
    // empty.
    EXPECT_EQ(splitCaption(0), "");
}

TEST(WavetableDropTargets, TargetPaintsZonesOrCaptionsWhileFilesAreDraggedOverIt)
{
    FrameHarness harness({400., 300.});
    LogListener page;
    auto* target = harness.add(new WavetableDropTarget(CRect(0, 0, 400, 250), &page, 1));
    EXPECT_TRUE(texts(*target).empty()) << "nothing without a drag";

    // A file dragged in and out again: the page hears the leave and the painting stops.
    EXPECT_EQ(harness.dropFiles({"/tmp/a.wav"}, {{10, 10}, {10, 20}, {500, 500}}), DragOperation::None);
    // The log holds the leave alone, so the page was not offered a drop released outside the
    // target.
    EXPECT_EQ(page.log.text, "leave");
    EXPECT_EQ(target->dragOperation(), DragOperation::None);
    EXPECT_TRUE(texts(*target).empty());

    struct Case
    {
        std::vector<std::string> paths;
        // Zero paints the import captions; another value replaces them with the split caption.
        int32_t split;
        std::vector<std::string> shown;
    };
    // The captions follow the dragged paths: one sound file gets eight, several files get the
    // single-cycle text whatever their type. The PNG test ignores case and also accepts a longer
    // ending such as .pngx.
    const Case cases[] = {
        {{"/tmp/a.wav"},
         0,
         {"import: normal (dynamic pitch zero-snap)", "import: normal (dynamic pitch follow)",
          "import: constant framesize (pitch avg)", "import: frequency estimation", "FFT 256", "FFT 512",
          "FFT 1024", "FFT 2048"}},
        {{"/tmp/a.wav", "/tmp/b.wav"},
         0,
         {"import: multiple soundfiles", "(each file becomes a single cycle)"}},
        {{"/tmp/IMAGE.PNG"}, 0, {"import: PNG image", "(pixel luminance maps to amplitude)"}},
        {{"/tmp/image.pngx"}, 0, {"import: PNG image", "(pixel luminance maps to amplitude)"}},
        {{"/tmp/a.wav"}, 100, {"split at: 100 samples (441 Hz, note: A3 and 4 cents)"}},
    };
    for (const auto& c : cases) {
        // Set on each pass because the cases share one target; a split left from an earlier case
        // would hide the import captions.
        target->setSplitSamples(c.split);
        // Declared before the drop target and left at the end of the pass, so the source outlives
        // the drag that points to it.
        CDropSource files;
        for (const auto& path : c.paths)
            files.addFilePath(path);
        auto drop = target->getDropTarget();
        // The enter event goes to the drop target directly, which leaves the drag hanging over the
        // view while its painting is read. The harness's dropFiles would run the drag to its end
        // first.
        EXPECT_EQ(drop->onDragEnter({&files, {10, 10}, {}}), DragOperation::Copy);
        EXPECT_EQ(texts(*target), c.shown) << c.paths[0];
        drop->onDragLeave({&files, {10, 10}, {}});
    }
    // A drop goes to the page, which takes it.
    page.log.text.clear();
    // Both points lie inside the target, so the drag ends in a drop. The exact log text below
    // shows that no leave is reported along with it.
    EXPECT_EQ(harness.dropFiles({"/tmp/a.wav"}, {{10, 10}, {20, 20}}), DragOperation::Copy);
    EXPECT_EQ(page.log.text, "drop");
}

// The zones are built when a drag enters and removed when it leaves. One WAV or FLAC file gets all
// 11, ignoring the case of the ending; another single path, even an empty one, gets 8; several
// files get none.
TEST(WavetableDropTargets, PanelOffersTheSoundFileZonesOnlyForOneSoundFile)
{
    FrameHarness harness({400., 400.});
    LogListener page;
    auto* panel = harness.add(new WTImportPanel(CRect(20, 10, 320, 310), &page));
    struct Case
    {
        std::vector<std::string> paths;
        size_t zones;
    };
    const Case cases[] = {{{"/tmp/loop.WAV"}, 11},    {{"/tmp/loop.flac"}, 11},
                          {{"/tmp/loop.mp3"}, 8},     {{"/tmp/a.wav", "/tmp/b.wav"}, 0},
                          {{"/tmp/no extension"}, 8}, {{""}, 8}};
    for (const auto& c : cases) {
        CDropSource files;
        for (const auto& path : c.paths)
            files.addFilePath(path);
        auto drop = panel->getDropTarget();
        // The first zone at (118, 40) of the panel.
        const DragOperation over = drop->onDragEnter({&files, {20 + 120, 10 + 45}, {}});
        EXPECT_EQ(panel->getZones().size(), c.zones) << c.paths[0];
        // The point lies in the first zone, which both the 8 and the 11 zone layouts have. Without
        // zones there is nothing to hit, so the same point is refused.
        EXPECT_EQ(over, c.zones ? DragOperation::Copy : DragOperation::None) << c.paths[0];
        drop->onDragLeave({&files, {0, 0}, {}});
        EXPECT_TRUE(panel->getZones().empty());
    }
    // The code of the zone under the drop is there while the page takes it.
    int32_t codeSeen = -2;
    // Reads the hovered code from inside onDrop, because the panel forgets its hovered zone once
    // the drop is over. The starting value of -2 in codeSeen tells a callback that never ran from
    // a panel that reports no zone.
    struct CodePage : LogListener
    {
        WTImportPanel* panel = nullptr;
        int32_t* seen = nullptr;
        bool onDrop(CView*, DragEventData) override
        {
            *seen = panel->getHoveredCode();
            return true;
        }
    } codePage;
    codePage.seen = &codeSeen;
    auto* second = harness.add(new WTImportPanel(CRect(20, 10, 320, 310), &codePage));
    // Page and panel point to each other: the panel takes the page in its constructor, so the page
    // learns of the panel only afterwards, and before the first drop.
    codePage.panel = second;
    EXPECT_EQ(harness.dropFiles({"/tmp/loop.wav"}, {{20 + 120, 10 + 265}}), DragOperation::Copy);
    EXPECT_EQ(codeSeen, 102);
    // Back to no zone after the drop, so a page that needs the code has to read it within onDrop.
    EXPECT_EQ(second->getHoveredZone(), -1);
    // Outside every zone the panel refuses.
    EXPECT_EQ(harness.dropFiles({"/tmp/loop.wav"}, {{25, 15}}), DragOperation::None);
    (void)panel;
}
