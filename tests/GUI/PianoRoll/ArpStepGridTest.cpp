// The arpeggiator's step grid and step keyboard on its note grid controller of a controller
// connected to a processor: labels under the three range-wrap modes, row tints, gate shading and
// strum hatches, the pinned special rows, the held notes from "ArpNotes", and the step gestures
// with the processor's pattern equal to the controller's and one undo step each.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PianoRoll/ClipEditChecks.h"
#include "tests/GUI/PianoRoll/PianoRollTestColours.h"
#include "tests/support/ScratchDir.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PianoRoll/ArpStepGrid.h"
#include "source/GUI/PianoRoll/ArpStepGridController.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <string>

using namespace vgui;
using page_test::PageFixture;
using vgui::testing::DrawRecord;
using vgui::testing::RecordingDrawContext;

namespace arp_step_grid_test {

// Picks the pattern slot that the page shows: the drop test sets it to 4 and then expects the grid
// to be on the bank's clip 4.
constexpr vst3::ParamID kActiveClipId = 112000015;
constexpr vst3::ParamID kShapeId = 113000000;

// Parameter id of one of slot 0's pattern values, the slot that the fixture makes active and that
// clip() returns.
vst3::ParamID slotParam(int32_t index)
{
    return ArpNoteGridController::slotParamId(0, index);
}

// The processor is started once for the suite and keeps its values from test to test, while the
// page is built anew for each test. The constructor therefore has to put back whatever a test may
// have changed, before the views are created.
struct ArpStepGridTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    ArpStepGridTest()
    {
        // Slot 0 must be the active one, because clip(), processorClip() and slotParam() are tied
        // to it while the grid follows the active slot.
        processor.edit(kActiveClipId, 0);
        processor.edit(kShapeId, 0);
        // The neutral pattern that the tests start from: no offset, full gate, playback mode 0,
        // wrap mode 0 with an octave of transpose and no range. A test that edits another of the
        // slot's parameters needs it added here, or the value carries over into the next test.
        for (const auto& [index, plain] : std::initializer_list<std::pair<int32_t, double>>{
                 {ArpNoteGridController::kOffsetIndex, 0.0},
                 {ArpNoteGridController::kGateIndex, 100.0},
                 {ArpNoteGridController::kPlaybackModeIndex, 0.0},
                 {ArpNoteGridController::kPlaybackModeTimeIndex, 4.0},
                 {ArpNoteGridController::kRangeWrapModeIndex, 0.0},
                 {ArpNoteGridController::kWrapTransposeIndex, 12.0},
                 {ArpNoteGridController::kWrapRangeIndex, 0.0},
                 {ArpNoteGridController::kWrapPhantomNoteIndex, 60.0}})
            processor.edit(slotParam(index), plain);
        // The page does not exist yet, so this reaches the controller alone and empties the notes
        // it keeps; otherwise the new grid would start with the chord held in the previous test.
        sendArpNotes({});
        processor.controller().getControllerContext().arpRowFlags.fill(0);
        clip().clearClip(true, true);
        // 16 beats over 320 px (20 px a beat) from x = 40, and 12 rows of 25 px: the strum and
        // accent rows at the bottom, then the steps 0 .. 9.
        clip().setDisplayLength(64.0);
        clip().setGridWidth(16.0, false);
        clip().setGridYOffset(24.0);
        clip().setGridHeight(12.0);
        clip().setGridDivision(4);
        clip().setSnapEnabled(true);
        // Cleared after the clip is set up, so that the undo checks in the tests count from an
        // empty history.
        undo().clear();
        UIDescriptionBuilder builder;
        piano_roll_colours::add(builder).tpl("Page",
                                             view("CViewContainer")
                                                 .size(400, 300)
                                                 .sub("ArpNoteGridController")
                                                 .add(view("ArpPianoRollKeyboard").at(0, 0).size(40, 300))
                                                 .add(view("ArpNoteGrid").at(40, 0).size(320, 300)));
        build(builder, [this](std::string_view, IController* parent) {
            // The name is not looked at, since this page asks for a single sub-controller. The
            // pointer is kept in the fixture so that tests can call the controller directly.
            notes =
                new ArpNoteGridController(parent, &processor.controller(), &description, &harness.runLoop());
            page = notes;
            return notes;
        });
        // Both pointers stay null when the controller or its view was not created; the first test
        // asserts that they are set.
        grid = notes ? dynamic_cast<ArpNoteGrid*>(notes->getGrid()) : nullptr;
        keyboard = notes ? dynamic_cast<ArpPianoRollKeyboard*>(notes->getKeyboard()) : nullptr;
    }
    // The undo manager belongs to the controller, which outlives the test, so the steps recorded
    // here are dropped with it.
    ~ArpStepGridTest() override { undo().clear(); }

    ControllerArpClip& clip() { return *processor.controller().arpClipBank().clip(0); }
    const MidiClip& processorClip() { return *processor.dsp->arp().clip(0).clip; }
    UndoManager& undo() { return processor.controller().getUndoManager(); }

    // The middle of a step's cell: the special rows are pinned, the steps scroll.
    static CPoint at(double beat, int32_t row)
    {
        // The special bands cover y 276 to 300 and 251 to 275, so 288 and 263 are their middles at
        // any scroll. The step formula holds for the constructor's scroll of 24 and rows of 25 px:
        // step 0 fills y 225 to 250 and gives 300 - 75 + 13.5 = 238.5. A test that scrolls
        // elsewhere can use this for the special rows but not for the steps.
        const double y = row == -26 ? 288.0 : row == -25 ? 263.0 : 300.0 - (row + 3) * 25.0 + 13.5;
        return CPoint(40.0 + beat * 20.0, y);
    }

    // "Arp" with "ArpNotes" of `bytes` bytes (128 by default): the notes, then -1.
    void sendArpNotes(std::initializer_list<int32_t> held, uint32_t bytes = 128)
    {
        // One entry more than the 32 that make up 128 bytes, so that a message of 129 bytes still
        // reads inside the array.
        std::array<int32_t, 33> entries;
        entries.fill(-1);
        size_t i = 0;
        for (const int32_t note : held)
            entries[i++] = note;
        // The same message goes to the controller, which keeps the notes for pages opened later,
        // and then by hand to the open page, which passes them to the grid.
        auto message = processor.fixture.message("Arp");
        message->getAttributes()->setBinary("ArpNotes", entries.data(), bytes);
        processor.controller().notify(message.get());
        if (notes)
            notes->notify(VstMessage(message.get()));
    }

    // Puts a step straight into the controller's clip, without a gesture. A step is stored as a
    // note whose number is the row: -26 for strum, -25 for accent, and -24 to 23 for the pattern
    // steps.
    int64_t add(int32_t row, double start, double length, int32_t strum = 0)
    {
        MidiNote note;
        note.noteNum = row;
        note.timeStamp = start;
        note.length = length;
        note.strumType = strum;
        return clip().insertNote(note, true);
    }
    // Selects the notes of the rows, in the order given.
    void selectRows(std::initializer_list<int32_t> rows)
    {
        // The old selection goes first, and rows are the outer loop, so the selection order
        // follows the argument and not the note list. The move test relies on this when it takes
        // the first selected note as its anchor. A row without notes adds nothing.
        clip().clearNoteSelection(false);
        for (const int32_t row : rows)
            for (const auto& note : clip().noteList())
                if (note->noteNum == row)
                    clip().setNoteSelected(note, true, true);
    }
    std::string label(int32_t row)
    {
        // A throwaway note that is not in the clip; its row is all that is set. A negative number
        // from the grid means no label and is written as "-".
        MidiNote note;
        note.noteNum = row;
        const int32_t number = grid->labelNumber(note);
        return number < 0 ? "-" : midiNoteName(number, true);
    }
    static nlohmann::json json(const MidiClip& c) { return clip_edit_checks::clipJson(c); }
    // The steps as "row@start+length s=strum", in order of start and row.
    std::string table()
    {
        // Sorting by start and then row makes the text independent of the order in which the clip
        // holds its notes. Numbers print in their short form: row -26 from beat 1 for 2 beats with
        // strum 1 gives "-26@1+2 s=1".
        std::vector<std::pair<std::pair<double, int32_t>, std::string>> rows;
        for (const auto& note : clip().noteList()) {
            char line[80];
            std::snprintf(line, sizeof(line), "%d@%g+%g s=%d", note->noteNum, note->timeStamp, note->length,
                          note->strumType);
            rows.push_back({{note->timeStamp, note->noteNum}, line});
        }
        std::sort(rows.begin(), rows.end());
        std::string text;
        for (const auto& row : rows)
            text += (text.empty() ? "" : "; ") + row.second;
        return text;
    }
    // The argument is the clip's JSON taken before the gesture, so a caller has to save it ahead
    // of the drag or move.
    void expectOneStep(const nlohmann::json& before)
    {
        clip_edit_checks::expectOneUndoStep(undo(), clip(), processorClip(), before);
    }

    ArpNoteGridController* notes = nullptr;
    ArpNoteGrid* grid = nullptr;
    ArpPianoRollKeyboard* keyboard = nullptr;
};

TEST_F(ArpStepGridTest, TheGridShowsThePatternWithItsHeldNotesAndValues)
{
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(grid->getClip(), &clip());
    EXPECT_EQ(keyboard->getClip(), &clip());
    // Two special rows, -26 and -25, and the 48 steps from -24 to 23.
    EXPECT_EQ(notes->getVisibleRows().size(), 50u);
    EXPECT_EQ(notes->getVisibleRows().front(), -26);
    EXPECT_EQ(notes->getVisibleRows().back(), 23);
    EXPECT_EQ(notes->getDefaultVelocity(), 0.5f);
    // The pattern's values reach the grid on the tick.
    processor.edit(slotParam(ArpNoteGridController::kOffsetIndex), 2.0);
    processor.edit(slotParam(ArpNoteGridController::kGateIndex), 50.0);
    processor.edit(slotParam(ArpNoteGridController::kWrapRangeIndex), 3.0);
    // Offset, gate and wrap range are read after a tick, so without this call the checks below
    // could still see the old values.
    notes->animate();
    EXPECT_EQ(grid->offset, 2);
    EXPECT_EQ(grid->gate, 50.0);
    EXPECT_EQ(grid->wrapRange, 3);
    // The random playback modes show their step markers.
    processor.edit(slotParam(ArpNoteGridController::kPlaybackModeIndex), 5.0);
    processor.edit(slotParam(ArpNoteGridController::kPlaybackModeTimeIndex), 2.0);
    // No tick lies between these edits and the checks: the marker spacing follows the parameter
    // change itself. Back in mode 0 it is 0, which stands for no markers.
    EXPECT_EQ(grid->randomStepLength, 4.0);
    processor.edit(slotParam(ArpNoteGridController::kPlaybackModeIndex), 0.0);
    EXPECT_EQ(grid->randomStepLength, 0.0);
}

TEST_F(ArpStepGridTest, LabelsFollowTheRangeWrapMode)
{
    sendArpNotes({60, 64, 67});
    EXPECT_EQ(grid->heldNotes, (std::vector<int32_t>{60, 64, 67}));
    processor.edit(slotParam(ArpNoteGridController::kWrapRangeIndex), 1.0);
    notes->animate();
    const struct
    {
        int32_t mode;
        int32_t row;
        const char* label;
    } cases[] = {
        {0, 0, "C3"}, {0, 1, "E3"}, {0, 2, "G3"}, {0, 3, "C4"}, {0, 6, "C3"}, {0, -1, "G2"}, {1, 0, "C3"},
        {1, 1, "E3"}, {1, 3, "C4"}, {1, 6, "C3"}, {2, 0, "C3"}, {2, 2, "G3"}, {2, 3, "-"},   {2, -1, "-"},
    };
    for (const auto& c : cases) {
        processor.edit(slotParam(ArpNoteGridController::kRangeWrapModeIndex), c.mode);
        EXPECT_EQ(grid->rangeWrapMode(), c.mode);
        EXPECT_EQ(label(c.row), c.label) << "mode " << c.mode << " step " << c.row;
    }
    // Phantom: every C, E and G from 0 up.
    processor.edit(slotParam(ArpNoteGridController::kRangeWrapModeIndex), 1.0);
    // Ten full octaves from 0 to 119 give 30 rows, and 120, 124 and 127 add the last three.
    // Leaving the mode has to empty the list again.
    EXPECT_EQ(grid->highlightedRows.size(), 33u);
    EXPECT_EQ(grid->highlightedRows.front(), 0);
    EXPECT_EQ(grid->highlightedRows.back(), 127);
    processor.edit(slotParam(ArpNoteGridController::kRangeWrapModeIndex), 0.0);
    EXPECT_TRUE(grid->highlightedRows.empty());
    // Out-of-range values draw no label rather than reading outside the lists.
    grid->wrapRange = 1000;
    grid->wrapTranspose = 12;
    // Step 200 is the third note of group 66, so with the range opened wide it would be 67 + 66 *
    // 12 = 859, far above the highest MIDI note, 127.
    EXPECT_EQ(label(200), "-");
    sendArpNotes({});
    // With no notes held there is no group to find the step in, so the label has to be given up
    // before any division by the group size.
    EXPECT_EQ(label(0), "-");
}

TEST_F(ArpStepGridTest, ArpNotesOfAnotherSizeAreIgnoredAndBadEntriesSkipped)
{
    sendArpNotes({60, 64});
    // One byte either side of the right size, and an empty payload. The notes 60 and 64 must
    // survive each of them, which shows that the message is dropped whole and not read in part.
    for (const uint32_t bytes : {0u, 127u, 129u}) {
        sendArpNotes({48}, bytes);
        EXPECT_EQ(grid->heldNotes, (std::vector<int32_t>{60, 64})) << bytes;
    }
    // Only 62 and 0 lie in the MIDI range of 0 to 127. The -5 in the middle is skipped and does
    // not end the list, and 0 counts as a real note.
    sendArpNotes({200, -5, 62, 128, 0});
    EXPECT_EQ(grid->heldNotes, (std::vector<int32_t>{62, 0}));
    // The controller keeps the last notes for a page opened later.
    const auto& kept = processor.controller().getControllerContext().arpHeldNotes;
    // The controller's copy is unfiltered: 200 is still in place, 62 keeps its index, and the -1
    // after the five entries is there too. Bad entries are dropped on the way to the grid.
    EXPECT_EQ(kept[0], 200);
    EXPECT_EQ(kept[2], 62);
    EXPECT_EQ(kept[5], -1);
    sendArpNotes({55, 59});
    UIDescriptionBuilder builder;
    builder.tpl("Later", view("CViewContainer")
                             .size(200, 100)
                             .sub("ArpNoteGridController")
                             .add(view("ArpNoteGrid").at(0, 0).size(200, 100)));
    UIDescription later;
    later.parse(builder.write());
    ArpNoteGridController* second = nullptr;
    page_test::EditorController factory([&](std::string_view, IController* parent) {
        second = new ArpNoteGridController(parent, &processor.controller(), &later, &harness.runLoop());
        return second;
    });
    CView* made = later.createView("Later", &factory);
    ASSERT_NE(second, nullptr);
    // No message is sent after this page is built, so the notes can only have come from the
    // controller's copy.
    EXPECT_EQ(dynamic_cast<ArpNoteGrid*>(second->getGrid())->heldNotes, (std::vector<int32_t>{55, 59}));
    // The view was never added to the frame, so the test has to release it itself.
    made->forget();
}

TEST(ArpStepGridTints, HeldNoteGroupsAlternate)
{
    using Tint = ArpNoteGrid::RowTint;
    // Steps are grouped by the number of held notes, rounding down: group 0 is the root tint, odd
    // groups are black and the other even ones white. With three notes held, step -1 is in group
    // -1 and black, and step -7 in group -3 and black; rounding toward zero would put -1 in the
    // root group. With none held, step 0 alone is root. In folded rows step 0 is black.
    const struct
    {
        int32_t step;
        size_t held;
        bool folded;
        Tint tint;
    } cases[] = {
        {0, 0, false, Tint::Root},   {1, 0, false, Tint::White},  {-1, 0, false, Tint::White},
        {0, 3, false, Tint::Root},   {2, 3, false, Tint::Root},   {3, 3, false, Tint::Black},
        {5, 3, false, Tint::Black},  {6, 3, false, Tint::White},  {9, 3, false, Tint::Black},
        {-1, 3, false, Tint::Black}, {-3, 3, false, Tint::Black}, {-4, 3, false, Tint::White},
        {-7, 3, false, Tint::Black}, {0, 3, true, Tint::Black},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArpNoteGrid::rowTint(c.step, c.held, c.folded), c.tint) << c.step << " of " << c.held;
}

TEST_F(ArpStepGridTest, RowsGateAndHatchAsDrawn)
{
    const CColor root(255, 0, 0, 255), black(0, 0, 0, 255), white(200, 200, 200, 255),
        shading(0, 0, 255, 128);
    grid->setColour(NoteGrid::kRowRootKey, root);
    grid->setColour(NoteGrid::kRowBlackKey, black);
    grid->setColour(NoteGrid::kRowWhiteKey, white);
    grid->setColour(NoteGrid::kNoteGateShading, shading);
    sendArpNotes({60, 64, 67});
    RecordingDrawContext rows(CRect(0, 0, 320, 300));
    grid->drawRows(&rows);
    std::vector<CColor> fills;
    for (const auto& record : rows.recordsOf(DrawRecord::Op::Rect))
        fills.push_back(record.color);
    // The two special bands, then steps 0 .. 9 from the bottom up.
    ASSERT_GE(fills.size(), 12u);
    // Three held notes make groups of three from step 0: root, black, white, and step 9 opens the
    // next black group.
    const std::vector<CColor> steps(fills.begin() + 2, fills.begin() + 12);
    EXPECT_EQ(steps,
              (std::vector<CColor>{root, root, root, black, black, black, white, white, white, black}));

    MidiNote step;
    step.noteNum = 0;
    step.length = 1.0;
    const CRect inner(100, 10, 200, 30);
    // The shading covers the silent part of the step, here 100 px wide. A gate of 50 shades the
    // right half, or the left half in playback mode 1. A gate of -1 is taken as 0 and shades it
    // all, and 500 counts as full and shades nothing. A left edge of -1 marks a row that expects
    // no rectangle.
    const struct
    {
        double gate;
        int32_t playback;
        double left;
        double right;
    } gates[] = {{100.0, 0, -1, -1},
                 {50.0, 0, 150, 200},
                 {50.0, 1, 100, 150},
                 {-1.0, 0, 100, 200},
                 {500.0, 0, -1, -1}};
    for (const auto& g : gates) {
        processor.edit(slotParam(ArpNoteGridController::kPlaybackModeIndex), g.playback);
        // Set on the grid directly, so that values outside the normal range reach the drawing
        // code. A tick after this would replace it with the parameter's value.
        grid->gate = g.gate;
        RecordingDrawContext context(CRect(0, 0, 400, 300));
        grid->drawNoteExtras(&context, step, inner, inner, inner);
        const auto rects = context.recordsOf(DrawRecord::Op::Rect);
        if (g.left < 0) {
            EXPECT_TRUE(rects.empty()) << g.gate;
            continue;
        }
        ASSERT_EQ(rects.size(), 1u) << g.gate;
        // The shading starts 2 px above the inner rectangle's top of 10, and ends at its bottom.
        EXPECT_EQ(rects[0].rect, CRect(g.left, 8, g.right, 30)) << g.gate << " in mode " << g.playback;
        EXPECT_EQ(rects[0].color, shading);
    }

    // Strum steps: lines leaning right for strum 1, left for strum 2, fading to the right.
    for (const int32_t strum : {1, 2}) {
        MidiNote hatch;
        hatch.noteNum = -26;
        hatch.length = 1.0;
        hatch.strumType = strum;
        RecordingDrawContext context(CRect(0, 0, 400, 300));
        context.setFrameColor(CColor(255, 255, 255, 255));
        const CRect rect(100, 276, 120, 300);
        CRect in = rect;
        in.inset(1, 1);
        grid->drawNoteExtras(&context, hatch, rect, rect, in);
        const auto lines = context.recordsOf(DrawRecord::Op::Line);
        // Two lines are needed at least, since the fade is checked by comparing the first with the
        // last.
        ASSERT_GE(lines.size(), 2u) << strum;
        const CPoint from = lines[0].points[0];
        const CPoint to = lines[0].points[1];
        EXPECT_EQ(from.x < to.x, strum == 1) << strum;
        EXPECT_GT(lines[0].color.alpha, lines.back().color.alpha);
        for (const auto& line : lines)
            for (const CPoint& p : line.points) {
                // The hatch has to be cut at the step's right, top and bottom edges; the small
                // margin allows for rounding in the line ends.
                EXPECT_LE(p.x, rect.right + 1e-9);
                EXPECT_GE(p.y, rect.top - 1e-9);
                EXPECT_LE(p.y, rect.bottom + 1e-9);
            }
    }
}

TEST_F(ArpStepGridTest, SpecialRowsStayAtTheBottomWhateverTheScroll)
{
    // From the lowest scroll to the highest that still fills the view: 38 + 12 visible rows = 50
    // rows.
    for (const double first : {0.0, 10.5, 24.0, 38.0}) {
        clip().setGridYOffset(first);
        for (const int32_t row : {-26, -25}) {
            MidiNote note;
            note.noteNum = row;
            note.timeStamp = 1.0;
            CRect rect;
            ASSERT_TRUE(grid->getNoteRect(note, false, rect)) << first;
            EXPECT_DOUBLE_EQ(rect.top, row == -26 ? 276.0 : 251.0) << first;
            // yToRow gives the position in the row list and not the row number, so -26 is position
            // 0 and -25 is position 1 at every scroll.
            EXPECT_EQ(grid->yToRow(rect.top + 5), row + 26);
        }
        EXPECT_EQ(grid->getNoteArea().bottom, 300.0 - 49.0);
    }
    // A step behind the special bands does not show.
    clip().setGridYOffset(24.0);
    MidiNote low;
    low.noteNum = -1;
    CRect rect;
    // At scroll 24, step -1 is at position 25 and fills y 250 to 275, which the bands cover from
    // 251 down.
    EXPECT_FALSE(grid->getNoteRect(low, false, rect));
    // The special rows count as hidden among the scrolling rows even though getNoteRect still
    // places them. Step -24 is the first ordinary one.
    EXPECT_TRUE(grid->isRowHidden(-26) && grid->isRowHidden(-25) && !grid->isRowHidden(-24));
}

TEST_F(ArpStepGridTest, StrumStepsDraggedUpKeepTheirRowAndTakeStrumOne)
{
    add(-26, 1.0, 2.0);
    add(2, 1.0, 2.0);
    selectRows({-26});
    const auto before = json(clip());
    // The drag ends at step 5, but a strum step has no pitch to move: the vertical way becomes its
    // strum type. The unselected step 2 shows that nothing else is touched.
    harness.drag(at(2.0, -26), at(2.0, 5));
    EXPECT_EQ(table(), "-26@1+2 s=1; 2@1+2 s=0");
    expectOneStep(before);
    EXPECT_EQ(notes->getSpecialStepValue(), 1);
    // Dragged down they take strum 2; a new strum step takes the last value.
    undo().clear();
    selectRows({-26});
    clip().setGridYOffset(30.0);
    // Ends 30 px below the grid's bottom edge, because the strum row lies at the bottom and leaves
    // almost no room to drag down. The start point stays right at scroll 30, as the row is pinned.
    harness.drag(at(2.0, -26), CPoint(at(2.0, -26).x, 330));
    EXPECT_EQ(table(), "-26@1+2 s=2; 2@1+2 s=0");
    clip().setGridYOffset(24.0);
    clip().clearNoteSelection(false);
    harness.doubleClick(at(4.1, -26));
    ASSERT_EQ(clip().noteList().size(), 3u);
    EXPECT_EQ(clip().noteList().back()->noteNum, -26);
    EXPECT_EQ(clip().noteList().back()->strumType, 2);
    EXPECT_EQ(json(processorClip()), json(clip()));
}

TEST_F(ArpStepGridTest, StepsStopAboveTheSpecialRowsAndBelowTheTop)
{
    add(-22, 1.0, 0.5);
    add(-25, 1.0, 0.5);
    add(20, 2.0, 0.5);
    const struct
    {
        std::initializer_list<int32_t> selected;
        int32_t rows;
        const char* after;
    } cases[] = {
        {{-22}, -5, "-25@1+0.5 s=0; -24@1+0.5 s=0; 20@2+0.5 s=0"},
        {{-22, -25}, -5, "-25@1+0.5 s=0; -24@1+0.5 s=0; 20@2+0.5 s=0"},
        {{20}, 10, "-25@1+0.5 s=0; -22@1+0.5 s=0; 23@2+0.5 s=0"},
        {{-25}, 5, "-25@1+0.5 s=0; -22@1+0.5 s=0; 20@2+0.5 s=0"},
    };
    for (const auto& c : cases) {
        selectRows(c.selected);
        const auto before = json(clip());
        NoteGrid::NoteRef anchor = clip().selectedNotes.front();
        notes->beginGesture(NoteGrid::kMove);
        notes->moveSelectedNotes(0.0, c.rows, 1, anchor);
        notes->endGesture(NoteGrid::kMove);
        EXPECT_EQ(table(), c.after) << c.rows;
        // The accent step moved alone leaves the clip as it was, and then the gesture must not
        // leave an undo step. Otherwise the move is undone, so that each case starts from the same
        // three steps.
        if (json(clip()) != before) {
            expectOneStep(before);
            undo().undo();
        } else {
            EXPECT_FALSE(undo().canUndo());
        }
        undo().clear();
    }
}

TEST_F(ArpStepGridTest, TheMenuOffersNoConformToScale)
{
    add(2, 1.0, 2.0);
    // Opened over the step at beats 1 to 3, which is not selected beforehand; the menu call itself
    // selects it.
    auto menu = owned(notes->createContextMenu(grid, at(2.0, 2), CButtonState(kRButton)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(clip().selectedNotes.size(), 1u);
    std::vector<std::string> titles;
    // The title is cut at the first tab, so text after it does not get in the way of the
    // comparison; a title without a tab is kept whole.
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        titles.push_back(menu->getEntry(i)->getTitle().substr(0, menu->getEntry(i)->getTitle().find('\t')));
    // Finding a known entry first shows that the menu was filled, so the missing one below means
    // something.
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Legato"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Conform to Scale"), titles.end());
}

TEST_F(ArpStepGridTest, FoldedRowsAndVerticalFit)
{
    clip().setNoteFoldMode(ControllerClipBase::NoteFoldMode::NotesUsed);
    notes->updateVisibleRows();
    EXPECT_EQ(notes->getVisibleRows().size(), 50u) << "an empty pattern shows every row";
    add(-26, 0.0, 0.5);
    add(3, 0.0, 0.5);
    add(-10, 1.0, 0.5);
    notes->updateVisibleRows();
    // The accent row is kept although it has no note; the other rows are shown because they hold
    // one.
    EXPECT_EQ(notes->getVisibleRows(), (std::vector<int32_t>{-26, -25, -10, 3}));
    clip().setNoteFoldMode(ControllerClipBase::NoteFoldMode::Off);
    notes->updateVisibleRows();
    notes->zoomToFit(false, true);
    // Steps -10 .. 3 sit at positions 16 .. 29: from 13.5, 17 rows.
    EXPECT_DOUBLE_EQ(clip().gridYOffset, 13.5);
    EXPECT_DOUBLE_EQ(clip().gridHeight, 17.0);
}

TEST_F(ArpStepGridTest, TheStepKeyboardNamesTheSpecialRowsAndResets)
{
    RecordingDrawContext context(CRect(0, 0, 40, 300));
    keyboard->draw(&context);
    std::vector<std::string> texts;
    for (const auto& record : context.recordsOf(DrawRecord::Op::Text))
        texts.push_back(record.text);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Strum");
    EXPECT_EQ(texts[1], "Accent");
    // The pattern is scrolled to step -2, but steps -2 and -1 lie behind the two bands, so the
    // first number drawn is 0.
    EXPECT_EQ(texts[2], "0");
    EXPECT_EQ(texts[3], "1");
    // Ctrl-click brings the pattern's default rows back: 11 rows from row 22.
    clip().setGridHeight(20.0);
    clip().setGridYOffset(5.0);
    Prefs::instance().setBool(Prefs::Bool::DoubleClickForTextEntry, true);
    harness.click(CPoint(20, 100), MouseButton::Left, Modifiers(ModifierKey::Control));
    // Position 22 is step -4, so the default view runs up to step 6. The height of 20 and offset
    // of 5 set before differ from both defaults, so the reset shows.
    EXPECT_DOUBLE_EQ(clip().gridHeight, 11.0);
    EXPECT_DOUBLE_EQ(clip().gridYOffset, 22.0);
}

TEST_F(ArpStepGridTest, DroppedPatternFilesFillTheSlotsFromTheShownOne)
{
    const auto folder = testsupport::scratchDir("arp_grid_drop_");
    std::vector<std::string> paths;
    // The first file holds one step and the second two, so that the number of steps later tells
    // which file went into which slot.
    for (int32_t count = 1; count <= 2; ++count) {
        clip().clearClip(false, true);
        for (int32_t step = 0; step < count; ++step)
            add(step, step, 1.0);
        paths.push_back((folder / ("pattern" + std::to_string(count) + ".VellArp")).string());
        processor.controller().saveArpClip(paths.back().c_str(), 0);
        ASSERT_TRUE(std::filesystem::exists(paths.back()));
    }
    auto& bank = processor.controller().arpClipBank();
    processor.edit(kActiveClipId, 4);
    ASSERT_EQ(grid->getClip(), bank.clip(4));
    const CPoint where = at(8.0, 5);
    // A file of another type is refused and must leave the shown slot empty.
    EXPECT_EQ(harness.dropFiles({(folder / "notes.txt").string()}, {where}), DragOperation::None);
    EXPECT_TRUE(bank.clip(4)->noteList().empty());
    EXPECT_NE(harness.dropFiles(paths, {where}), DragOperation::None);
    // The files fill slots 4 and 5 in the order dropped, and the page moves on to the last one
    // filled.
    EXPECT_EQ(grid->getClip(), bank.clip(5));
    for (int32_t slot = 4; slot <= 5; ++slot) {
        EXPECT_EQ(bank.clip(slot)->noteList().size(), size_t(slot - 3)) << slot;
        EXPECT_EQ(json(*processor.dsp->arp().clip(slot).clip), json(*bank.clip(slot))) << slot;
    }
    EXPECT_TRUE(undo().canUndo());
    undo().clear();
    // The constructor clears slot 0 alone, and the bank lives as long as the suite's processor, so
    // these slots are emptied here.
    for (int32_t slot = 4; slot <= 5; ++slot)
        bank.clip(slot)->clearClip(true, true);
    processor.edit(kActiveClipId, 0);
}

TEST_F(ArpStepGridTest, TheStepPageDrawsAsTheGoldenImageShows)
{
    sendArpNotes({60, 64, 67});
    processor.edit(slotParam(ArpNoteGridController::kGateIndex), 60.0);
    notes->animate();
    // One picture with both strum types, an accent, the 60 % gate shading, and steps from the
    // root, black and white groups: 0 to 2, 3 to 5, and 8.
    add(-26, 0.0, 2.0, 1);
    add(-26, 2.0, 2.0, 2);
    add(-25, 1.0, 1.0);
    for (int32_t row = 0; row < 6; ++row)
        add(row, row, 1.0);
    add(8, 6.0, 2.0);
    grid->invalid();
    keyboard->invalid();
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // text edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("arp-step-grid-page",
                                               vgui::testing::readImage(*harness.render()), tolerance),
              "");
}

}  // namespace arp_step_grid_test
