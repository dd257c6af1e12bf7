// The note grid on the clip player's note grid controller of a controller connected to a
// processor: each gesture as a table of notes and tuning points, the processor's copy equal to
// the controller's, and one undo step per edit that restores the clip exactly and redoes it.
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PianoRoll/ClipEditChecks.h"

#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

using namespace vgui;
using page_test::PageFixture;

namespace note_grid_test {

constexpr vst3::ParamID kSelectedClipId = 408000000;
constexpr vst3::ParamID kNotePreviewId = 408000011;
constexpr vst3::ParamID kPitchEditId = 408000012;
constexpr vst3::ParamID kScaleKeyId = 14000000;
constexpr vst3::ParamID kRecordId = 408000015;

struct NoteGridTest : PageFixture, ::testing::Test
{
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    NoteGridTest()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.edit(kSelectedClipId, 0);
        processor.controller().setParamNormalized(kPitchEditId, 0.0);
        processor.controller().setParamNormalized(kNotePreviewId, 0.0);
        clip().clearClip(true, true);
        // 16 beats over 400 px (25 px a beat) and 30 rows of 10 px from note 48.
        clip().setDisplayLength(64.0);
        clip().setGridWidth(16.0, false);
        clip().setGridYOffset(48.0);
        clip().setGridHeight(30.0);
        clip().setGridDivision(4);
        clip().setSnapEnabled(true);
        undo().clear();
        UIDescriptionBuilder builder;
        builder.tpl("Page", view("CViewContainer")
                                .size(400, 300)
                                .sub("ClipPlayerNoteGridController")
                                .add(view("NoteGrid").at(0, 0).size(400, 300))
                                .add(view("PianoRollInfoText").at(300, 0).size(100, 16)));
        build(builder, [this](std::string_view, IController* parent) {
            notes = new ClipPlayerNoteGridController(parent, &processor.controller(), &description,
                                                     &harness.runLoop());
            page = notes;
            return notes;
        });
        grid = notes ? notes->getGrid() : nullptr;
    }
    ~NoteGridTest() override
    {
        processor.controller().setParamNormalized(kPitchEditId, 0.0);
        processor.controller().setParamNormalized(kNotePreviewId, 0.0);
        undo().clear();
    }

    ControllerMidiClip& clip() { return *processor.controller().midiClipBank().clip(0); }
    const MidiClip& processorClip() { return *processor.dsp->clipPlayer().clip(0).clip; }
    UndoManager& undo() { return processor.controller().getUndoManager(); }

    static CPoint at(double beat, int32_t note)
    {
        return CPoint(beat * 25.0, 300.0 - (note - 48 + 1) * 10.0 + 5.0);
    }

    int64_t add(int32_t key, double start, double length)
    {
        MidiNote note;
        note.noteNum = key;
        note.timeStamp = start;
        note.length = length;
        return clip().insertNote(note, true);
    }
    void select(std::initializer_list<int64_t> indices)
    {
        clip().clearNoteSelection(false);
        for (const int64_t index : indices)
            clip().setNoteSelected(clip().noteList()[size_t(index)], true, true);
    }

    static nlohmann::json json(const MidiClip& c) { return clip_edit_checks::clipJson(c); }
    // The notes as "key@start+length v=velocity" and their tuning points "(time value curve)".
    std::string table()
    {
        std::string text;
        for (const auto& note : clip().noteList()) {
            char line[96];
            std::snprintf(line, sizeof(line), "%s%d@%g+%g v=%.3g", text.empty() ? "" : "; ", note->noteNum,
                          note->timeStamp, note->length, note->attributes[0]);
            text += line;
            for (const auto& point : note->expressionEvents[2]) {
                std::snprintf(line, sizeof(line), " (%g %.4g %.4g)", point.timeStamp, point.value,
                              point.curve);
                text += line;
            }
        }
        return text;
    }
    void expectOneStep(const nlohmann::json& before)
    {
        clip_edit_checks::expectOneUndoStep(undo(), clip(), processorClip(), before);
    }

    ClipPlayerNoteGridController* notes = nullptr;
    NoteGrid* grid = nullptr;
};

TEST_F(NoteGridTest, TheGridIsBoundToTheShownClip)
{
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getClip(), &clip());
    EXPECT_EQ(grid->getNoteController(), static_cast<INoteGridController*>(notes));
    EXPECT_DOUBLE_EQ(grid->getRowHeight(), 10.0);
    EXPECT_EQ(grid->recordingClip, &processor.controller().recordingClip());
    processor.edit(kSelectedClipId, 3);
    EXPECT_EQ(grid->getClip(), processor.controller().midiClipBank().clip(3));
}

TEST_F(NoteGridTest, DoubleClicksAddNotes)
{
    const auto before = json(clip());
    harness.doubleClick(at(2.1, 60));
    EXPECT_EQ(table(), "60@2+0.25 v=0.787");
    EXPECT_EQ(grid->editMode, 0);
    expectOneStep(before);

    // Shift: the new note's end follows the pointer.
    undo().clear();
    const auto second = json(clip());
    harness.mouseDown(at(5.0, 62), MouseButton::Left, ModifierKey::Shift);
    harness.mouseUp(at(5.0, 62), ModifierKey::Shift);
    harness.mouseDown(at(5.0, 62), MouseButton::Left, ModifierKey::Shift, 2);
    harness.mouseMove(at(6.1, 62), ModifierKey::Shift);
    harness.mouseUp(at(6.1, 62), ModifierKey::Shift);
    EXPECT_EQ(table(), "60@2+0.25 v=0.787; 62@5+1.25 v=0.787");
    expectOneStep(second);
}

TEST_F(NoteGridTest, DoubleClickOnANoteErasesTheSelectedNote)
{
    add(60, 1.0, 1.0);
    const auto before = json(clip());
    harness.click(at(1.5, 60));
    harness.mouseDown(at(1.5, 60), MouseButton::Left, {}, 2);
    harness.mouseUp(at(1.5, 60));
    EXPECT_EQ(table(), "");
    expectOneStep(before);
}

TEST_F(NoteGridTest, MovingANoteIsOneStepAndTinyMovesDoNothing)
{
    add(60, 1.0, 1.0);
    add(64, 4.0, 1.0);
    harness.drag(at(1.5, 60), CPoint(at(1.5, 60).x + 1.0, at(1.5, 60).y + 1.0));
    EXPECT_EQ(table(), "60@1+1 v=0.787; 64@4+1 v=0.787");
    EXPECT_FALSE(undo().canUndo());

    const auto before = json(clip());
    harness.drag(at(1.5, 60), at(3.5, 61));
    EXPECT_EQ(table(), "61@3+1 v=0.787; 64@4+1 v=0.787");
    expectOneStep(before);
}

TEST_F(NoteGridTest, ADraggedNoteCoversAndGivesBackANoteOfItsKey)
{
    add(60, 1.0, 1.0);
    add(62, 3.0, 1.0);
    const auto before = json(clip());
    // Over the note of key 62 and on past it: it comes back once the dragged note leaves it.
    harness.mouseDown(at(1.5, 60));
    harness.mouseMove(at(3.5, 62));
    EXPECT_EQ(table(), "62@3+1 v=0.787");
    harness.mouseMove(at(6.5, 62));
    harness.mouseUp(at(6.5, 62));
    EXPECT_EQ(table(), "62@3+1 v=0.787; 62@6+1 v=0.787");
    expectOneStep(before);
}

TEST_F(NoteGridTest, CtrlDragLeavesACopy)
{
    add(60, 1.0, 1.0);
    const auto before = json(clip());
    harness.drag(at(1.5, 60), at(4.5, 60), 4, MouseButton::Left, ModifierKey::Control);
    EXPECT_EQ(table(), "60@1+1 v=0.787; 60@4+1 v=0.787");
    expectOneStep(before);
    // A Ctrl click without a move adds nothing.
    undo().clear();
    harness.drag(at(4.5, 60), at(4.5, 60), 1, MouseButton::Left, ModifierKey::Control);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NoteGridTest, EdgeDragsResize)
{
    struct Case
    {
        double noteLength;
        double pressOffset;  // pixels from the note's left edge (x 51)
        double deltaX;
        Modifiers mods;
        const char* expected;
    };
    // A 10-px note is 0.4 beat long; 7 px from its right edge (2 px in) resizes its end.
    for (const Case& c :
         {Case{1.0, 23.0, 25.0, {}, "60@2+2 v=0.787"}, Case{1.0, 2.0, 12.5, {}, "60@2.5+0.5 v=0.787"},
          Case{1.0, 23.0, 25.0, ModifierKey::Alt, "60@2+2 v=0.787"},
          Case{1.0, 2.0, -25.0, ModifierKey::Alt, "60@1+2 v=0.787"},
          Case{0.4, 2.0, 25.0, {}, "60@2+1.4 v=0.787"}}) {
        clip().clearClip(false, true);
        undo().clear();
        add(60, 2.0, c.noteLength);
        const auto before = json(clip());
        const CPoint from(51.0 + c.pressOffset, at(0.0, 60).y);
        harness.drag(from, CPoint(from.x + c.deltaX, from.y), 4, MouseButton::Left, c.mods);
        EXPECT_EQ(table(), c.expected) << c.pressOffset << " " << c.noteLength;
        expectOneStep(before);
    }
}

TEST_F(NoteGridTest, AltPaintsOneStepNotesInOneStep)
{
    const auto before = json(clip());
    harness.drag(at(1.0, 60), at(2.1, 60), 8, MouseButton::Left, ModifierKey::Alt);
    EXPECT_EQ(table(), "60@1+0.25 v=0.787; 60@1.25+0.25 v=0.787; 60@1.5+0.25 v=0.787; 60@1.75+0.25 v=0.787; "
                       "60@2+0.25 v=0.787");
    expectOneStep(before);
}

TEST_F(NoteGridTest, TuningPointsAreInsertedDraggedAndBent)
{
    add(60, 1.0, 4.0);
    processor.controller().setParamNormalized(kPitchEditId, 1.0);
    ASSERT_TRUE(grid->pitchExpressionMode);
    // Hovering the flat line of a note without points gives 0.5.
    harness.mouseMove(CPoint(2.0 * 25.0, at(0.0, 60).y + 3.0));
    EXPECT_EQ(grid->hoverPitchNote, 0);
    EXPECT_DOUBLE_EQ(grid->hoverValue, 0.5);

    // Pressing there inserts a point and drags it: up two rows (2/240), one undo step.
    auto before = json(clip());
    harness.drag(CPoint(2.0 * 25.0, at(0.0, 60).y), CPoint(2.0 * 25.0, at(0.0, 60).y - 20.0));
    EXPECT_EQ(table(), "60@1+4 v=0.787 (1 0.5083 0.5)");
    expectOneStep(before);

    // Dragging the point: snapped to semitones.
    undo().clear();
    before = json(clip());
    harness.mouseMove(CPoint(2.0 * 25.0, at(0.0, 60).y - 20.0));
    ASSERT_EQ(grid->hoverPitchPoint, 0);
    ASSERT_NE(notes->getInfoText(), nullptr);
    EXPECT_EQ(notes->getInfoText()->getInfoText(), "+2.00 st");
    harness.drag(CPoint(2.0 * 25.0, at(0.0, 60).y - 20.0), CPoint(2.0 * 25.0, at(0.0, 60).y - 43.0));
    EXPECT_EQ(table(), "60@1+4 v=0.787 (1 0.5167 0.5)");
    expectOneStep(before);

    // A second point, then an Alt drag bends the segment between them.
    clip().insertExpressionEvent(0, 2, 1, 3.0, 0.5, 0.5, true);
    undo().clear();
    before = json(clip());
    const CPoint middle(3.0 * 25.0, 0.0);
    harness.mouseMove(CPoint(middle.x, 0.0));
    double y = 0.0;
    for (double probe = 100.0; probe < 200.0; probe += 1.0) {
        harness.mouseMove(CPoint(middle.x, probe));
        if (grid->hoverSegmentStart == 0 && grid->hoverSegmentEnd == 1) {
            y = probe;
            break;
        }
    }
    ASSERT_GT(y, 0.0);
    harness.drag(CPoint(middle.x, y), CPoint(middle.x, y - 30.0), 4, MouseButton::Left, ModifierKey::Alt);
    const double bent = clip().noteList()[0]->expressionEvents[2][0].curve;
    EXPECT_NE(bent, 0.5);
    expectOneStep(before);

    // Alt + double click on the bent segment straightens it in one step; on a straight one it
    // changes nothing.
    undo().clear();
    before = json(clip());
    harness.mouseMove(CPoint(middle.x, y));
    for (double probe = 100.0; probe < 200.0 && grid->hoverSegmentEnd != 1; probe += 1.0) {
        harness.mouseMove(CPoint(middle.x, probe));
        y = probe;
    }
    harness.mouseDown(CPoint(middle.x, y), MouseButton::Left, ModifierKey::Alt, 2);
    harness.mouseUp(CPoint(middle.x, y), ModifierKey::Alt);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->expressionEvents[2][0].curve, 0.5);
    expectOneStep(before);
}

TEST_F(NoteGridTest, ArrowKeysStepAndEachStepIsOneUndoStep)
{
    add(60, 0.0, 0.5);
    add(60, 0.5, 0.25);
    select({0});
    const auto start = json(clip());
    std::vector<nlohmann::json> states{start};
    for (int i = 0; i < 3; ++i) {
        KeyboardEvent right;
        right.virt = VirtualKey::Right;
        grid->onKeyboardEvent(right);
        EXPECT_TRUE(right.consumed);
        states.push_back(json(clip()));
        EXPECT_EQ(json(processorClip()), states.back());
    }
    // The second note was covered by the first step and comes back with the third.
    EXPECT_EQ(table(), "60@0.5+0.25 v=0.787; 60@0.75+0.5 v=0.787");
    for (int i = 3; i > 0; --i) {
        undo().undo();
        EXPECT_EQ(json(clip()), states[size_t(i - 1)]) << i;
        EXPECT_EQ(json(processorClip()), states[size_t(i - 1)]) << i;
    }
    EXPECT_FALSE(undo().canUndo());
    for (int i = 1; i <= 3; ++i) {
        undo().redo();
        EXPECT_EQ(json(clip()), states[size_t(i)]) << i;
    }

    // Shift+Up: an octave; at the top an octave is refused.
    undo().clear();
    select({1});
    const auto before = json(clip());
    KeyboardEvent up;
    up.virt = VirtualKey::Up;
    up.modifiers = ModifierKey::Shift;
    grid->onKeyboardEvent(up);
    EXPECT_EQ(table(), "60@0.5+0.25 v=0.787; 72@0.75+0.5 v=0.787");
    expectOneStep(before);
}

TEST_F(NoteGridTest, RightStepsScrollTheView)
{
    add(60, 15.5, 0.5);
    select({0});
    KeyboardEvent right;
    right.virt = VirtualKey::Right;
    grid->onKeyboardEvent(right);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->timeStamp, 15.75);
    EXPECT_DOUBLE_EQ(clip().gridXOffset, 0.25);
}

TEST_F(NoteGridTest, CtrlKeysReachTheClipActions)
{
    add(60, 1.1, 0.3);
    add(64, 2.0, 0.5);
    KeyboardEvent all;
    all.character = U'a';
    all.modifiers = ModifierKey::Control;
    grid->onKeyboardEvent(all);
    EXPECT_EQ(clip().selectedNotes.size(), 2u);
    const auto before = json(clip());
    KeyboardEvent quantize;
    quantize.character = U'q';
    quantize.modifiers = ModifierKey::Control;
    grid->onKeyboardEvent(quantize);
    EXPECT_EQ(table(), "60@1+0.25 v=0.787; 64@2+0.5 v=0.787");
    expectOneStep(before);
}

TEST_F(NoteGridTest, LassosAndTheZoomBoxChangeOnlySelectionAndView)
{
    add(60, 1.0, 1.0);
    add(62, 3.0, 1.0);
    add(70, 3.0, 1.0);
    const auto before = json(clip());
    harness.drag(CPoint(20.0, at(0.0, 63).y), CPoint(110.0, at(0.0, 59).y));
    EXPECT_EQ(clip().selectedNotes.size(), 2u);
    EXPECT_EQ(json(clip()), before);
    EXPECT_FALSE(undo().canUndo());
    // Shift lasso: adds and widens the time selection.
    harness.drag(CPoint(70.0, at(0.0, 71).y), CPoint(90.0, at(0.0, 69).y), 4, MouseButton::Left,
                 ModifierKey::Shift);
    EXPECT_EQ(clip().selectedNotes.size(), 3u);
    EXPECT_EQ(json(clip()), before);
    // A zoom box of four rows shows eight.
    harness.drag(CPoint(25.0, at(0.0, 63).y), CPoint(125.0, at(0.0, 60).y), 4, MouseButton::Left,
                 {ModifierKey::Shift, ModifierKey::Control});
    EXPECT_DOUBLE_EQ(clip().gridHeight, 8.0);
    EXPECT_NEAR(clip().gridWidth, 4.0, 1e-9);
    EXPECT_EQ(json(clip()), before);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NoteGridTest, TheControllerRefusesAndHoldsEdits)
{
    // Rows outside 0..127, a duplicate start, an Alt-drawn note at the right edge.
    EXPECT_EQ(notes->addNote(128, 0.0, 1.0, 0, 0), -1);
    EXPECT_EQ(notes->addNote(-1, 0.0, 1.0, 0, 0), -1);
    EXPECT_EQ(notes->addNote(60, 0.0, 0.0, 0, 0), 0);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->length, 1.0 / 3840.0);
    EXPECT_EQ(notes->addNote(60, 0.0, 1.0, 0, 0), -1);
    EXPECT_EQ(notes->addNote(61, 16.0, 0.25, NoteGrid::kPaint, 0), -1);
    EXPECT_GE(notes->addNote(61, 0.0, 0.25, NoteGrid::kPaint, 0), 0);
    EXPECT_EQ(notes->addNote(61, 1e9, 0.25, 0, 0), -1);
    EXPECT_EQ(clip().noteList().size(), 2u);
    EXPECT_EQ(json(processorClip()), json(clip()));

    // Ends: at least 1/96 beat, never across the next selected note of the key.
    clip().clearClip(false, true);
    add(60, 1.0, 1.0);
    add(60, 3.0, 1.0);
    select({0, 1});
    notes->beginGesture(NoteGrid::kResizeEnd);
    notes->resizeSelectedNoteEnds(-5.0, clip().noteList()[0], false);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->length, 1.0 / 96.0);
    notes->resizeSelectedNoteEnds(3.0, clip().noteList()[0], false);
    EXPECT_DOUBLE_EQ(clip().noteList()[0]->length, 2.0);
    notes->endGesture(NoteGrid::kResizeEnd);

    // Moves: never before 0, an octave move held below 127.
    clip().clearClip(false, true);
    add(120, 1.0, 1.0);
    add(60, 2.0, 1.0);
    select({0, 1});
    notes->beginGesture(NoteGrid::kMove);
    notes->moveSelectedNotes(-4.0, 0, 1, clip().noteList()[0]);
    EXPECT_EQ(table(), "120@0+1 v=0.787; 60@1+1 v=0.787");
    notes->endGesture(NoteGrid::kMove);
}

TEST_F(NoteGridTest, TheInfoTextAndTheScaleRows)
{
    EXPECT_EQ(NoteGridController::pitchValueText(1.0), "+120.00 st");
    EXPECT_EQ(NoteGridController::pitchValueText(0.5), "0.00 st");
    EXPECT_EQ(NoteGridController::pitchValueText(0.0), "-120.00 st");
    EXPECT_EQ(NoteGridController::pitchValueText(0.55), "+12.00 st");

    // With the quantizer off no note is in the scale, and fold mode 2 shows the used rows.
    processor.edit(kScaleKeyId, 0);
    for (int32_t note = 0; note < 128; ++note)
        ASSERT_FALSE(notes->isNoteInScale(note));
    add(64, 0.0, 1.0);
    add(60, 1.0, 1.0);
    clip().setNoteFoldMode(ControllerClipBase::NoteFoldMode::AllNotesInKey);
    EXPECT_EQ(notes->getVisibleRows(), (std::vector<int32_t>{60, 64}));
    clip().clearClip(false, true);
    notes->updateVisibleRows();
    EXPECT_EQ(notes->getVisibleRows().size(), 128u);
    clip().setNoteFoldMode(ControllerClipBase::NoteFoldMode::Off);
}

TEST_F(NoteGridTest, VerticalFitOfOneKey)
{
    add(60, 0.0, 1.0);
    add(60, 2.0, 1.0);
    notes->zoomToFit(false, true);
    EXPECT_DOUBLE_EQ(clip().gridHeight, 8.0);
    EXPECT_DOUBLE_EQ(clip().gridYOffset, 59.5);
}

TEST_F(NoteGridTest, GeometryTables)
{
    add(60, 1.0, 1e-6);
    CRect rect;
    ASSERT_TRUE(grid->getNoteRect(*clip().noteList()[0], false, rect));
    EXPECT_NEAR(rect.left, 25.0 + 25.0 / 3840.0, 1e-9);
    // Half a row scrolled: note 48 sits half a row below the bottom edge.
    clip().setGridYOffset(48.5);
    add(48, 0.0, 1.0);
    ASSERT_TRUE(grid->getNoteRect(*clip().noteList()[0], false, rect));
    EXPECT_DOUBLE_EQ(rect.top, 295.0);
    // A point at value 1 on note 120 stays 5 px below the top of note 127's row.
    clip().setGridYOffset(98.0);
    add(120, 4.0, 1.0);
    const auto& high = *clip().noteList().back();
    clip().insertExpressionEvent(high.noteIndex, 2, 0, 0.0, 1.0, 0.5, true);
    grid->getNoteRect(high, true, rect);
    EXPECT_DOUBLE_EQ(grid->pitchPointY(high, 0, rect), rect.top - 7 * 10.0 + 5.0);
}

TEST_F(NoteGridTest, APreviewSoundsUntilOneSecondAfterTheRelease)
{
    add(60, 1.0, 1.0);
    processor.controller().setParamNormalized(kNotePreviewId, 1.0);
    ASSERT_TRUE(grid->previewEnabled);
    harness.click(at(1.5, 60));
    EXPECT_EQ(grid->previewPitch, 60);
    // The previewed note carries its audition mark on both copies.
    EXPECT_EQ(clip().noteList()[0]->recordState, 4);
    EXPECT_EQ(processorClip().timeline.at(0).note->recordState, 4);
    harness.advance(900);
    EXPECT_EQ(grid->previewPitch, 60);
    harness.advance(200);
    EXPECT_EQ(grid->previewPitch, -1);
    EXPECT_EQ(clip().noteList()[0]->recordState, 0);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NoteGridTest, DroppedMidiFilesFillTheSlotsFromTheShownOne)
{
    const auto folder = testsupport::scratchDir("note_grid_drop_");
    const std::string script = "import mido,sys\n"
                               "for i in range(3):\n"
                               "  f=mido.MidiFile(ticks_per_beat=480);t=mido.MidiTrack();f.tracks.append(t)\n"
                               "  t.append(mido.Message('note_on',note=60+i,velocity=100,time=0))\n"
                               "  t.append(mido.Message('note_off',note=60+i,velocity=0,time=480*(i+1)))\n"
                               "  f.save(sys.argv[1]+'/drop%d.mid'%i)\n";
    testsupport::commandOutput("/usr/bin/python3 -c \"" + script + "\" " + folder.string());
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back((folder / ("drop" + std::to_string(i) + ".mid")).string());
    ASSERT_TRUE(std::filesystem::exists(paths.back()));
    processor.edit(kSelectedClipId, 4);
    ASSERT_EQ(grid->getClip(), processor.controller().midiClipBank().clip(4));
    // A file that is no MIDI file loads nothing and changes nothing.
    const std::string garbage = (folder / "garbage.mid").string();
    std::FILE* file = std::fopen(garbage.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("MThd not really", file);
    std::fclose(file);
    const auto shown = json(*processor.controller().midiClipBank().clip(4));
    harness.dropFiles({garbage}, {CPoint(100, 100)});
    EXPECT_EQ(processor.plain(kSelectedClipId), 4.0);
    EXPECT_EQ(json(*processor.controller().midiClipBank().clip(4)), shown);
    // A file of another kind is refused.
    EXPECT_EQ(harness.dropFiles({(folder / "notes.txt").string()}, {CPoint(100, 100)}), DragOperation::None);
    // A drop while recording stops the recording first.
    processor.controller().setParamNormalized(kRecordId, 1.0);
    EXPECT_NE(harness.dropFiles(paths, {CPoint(100, 100)}), DragOperation::None);
    EXPECT_EQ(processor.controller().getParamNormalized(kRecordId), 0.0);
    EXPECT_EQ(processor.plain(kSelectedClipId), 6.0);
    EXPECT_EQ(grid->getClip(), processor.controller().midiClipBank().clip(6));
    for (int slot = 4; slot <= 6; ++slot) {
        const auto& dropped = *processor.controller().midiClipBank().clip(slot);
        ASSERT_EQ(dropped.noteList().size(), 1u) << slot;
        EXPECT_EQ(dropped.noteList()[0]->noteNum, 60 + slot - 4);
        EXPECT_DOUBLE_EQ(dropped.noteList()[0]->length, double(slot - 3));
        EXPECT_EQ(json(*processor.dsp->clipPlayer().clip(slot).clip), json(dropped));
    }
    for (int slot = 4; slot <= 6; ++slot)
        processor.controller().midiClipBank().clip(slot)->clearClip(true, true);
}

TEST_F(NoteGridTest, GestureRecordsMakeOneStepOrNone)
{
    // An erase drag over five notes is one step; its undo brings all five back, selected.
    for (int i = 0; i < 5; ++i)
        add(60 + i, i, 1.0);
    auto before = json(clip());
    notes->beginGesture(NoteGrid::kErase);
    for (int i = 0; i < 5; ++i)
        notes->eraseNote(0, true);
    notes->endGesture(NoteGrid::kErase);
    EXPECT_EQ(table(), "");
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(json(clip()), before);
    EXPECT_EQ(clip().selectedNotes.size(), 5u);
    EXPECT_FALSE(undo().canUndo());
    undo().redo();
    EXPECT_EQ(table(), "");
    EXPECT_EQ(json(processorClip()), json(clip()));

    // A tuning-point drag that ends where it started adds nothing.
    undo().clear();
    add(60, 0.0, 2.0);
    clip().insertExpressionEvent(0, 2, 0, 0.5, 0.5, 0.5, true);
    clip().setPitchExpressionEventSelected(0, 0, true);
    notes->beginGesture(NoteGrid::kPitchDrag);
    notes->moveSelectedPitchExpressionEvents(0.25, 0.1, true);
    notes->moveSelectedPitchExpressionEvents(0.0, 0.0, true);
    notes->endGesture(NoteGrid::kPitchDrag);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NoteGridTest, TuningPointMovesKeepTheirBounds)
{
    add(60, 0.0, 2.0);
    clip().insertExpressionEvent(0, 2, 0, 0.5, 0.5, 0.5, true);
    clip().insertExpressionEvent(0, 2, 1, 1.0, 0.5, 0.5, true);
    clip().insertExpressionEvent(0, 2, 2, 1.5, 0.5, 0.5, true);
    clip().setPitchExpressionEventSelected(0, 1, true);
    const auto before = json(clip());
    notes->beginGesture(NoteGrid::kPitchDrag);
    // Snapped to semitones, never past the unselected neighbours.
    notes->moveSelectedPitchExpressionEvents(2.0, 0.0123, true);
    EXPECT_EQ(table(), "60@0+2 v=0.787 (0.5 0.5 0.5) (1.5 0.5125 0.5) (1.5 0.5 0.5)");
    notes->moveSelectedPitchExpressionEvents(-2.0, -1.0, true);
    EXPECT_EQ(table(), "60@0+2 v=0.787 (0.5 0.5 0.5) (0.5 0 0.5) (1.5 0.5 0.5)");
    notes->endGesture(NoteGrid::kPitchDrag);
    expectOneStep(before);
}

TEST_F(NoteGridTest, ResizesAndMovesStopAtTheirLimits)
{
    // A start dragged earlier stops at 0, and at the end of an earlier selected note of the key.
    add(60, 1.0, 1.0);
    add(60, 3.0, 1.0);
    select({0, 1});
    notes->beginGesture(NoteGrid::kResizeStart);
    notes->resizeSelectedNoteStarts(-5.0, clip().noteList()[1], false);
    EXPECT_EQ(table(), "60@0+2 v=0.787; 60@2+2 v=0.787");
    notes->endGesture(NoteGrid::kResizeStart);

    // An octave down from note 5 is refused; rows stop at the last row.
    clip().clearClip(false, true);
    add(5, 0.0, 1.0);
    add(127, 1.0, 1.0);
    select({0});
    notes->beginGesture(NoteGrid::kKeyMove);
    notes->moveSelectedNotes(0.0, 0, -1, clip().noteList()[0]);
    EXPECT_EQ(clip().noteList()[0]->noteNum, 5);
    notes->endGesture(NoteGrid::kKeyMove);
    select({1});
    notes->beginGesture(NoteGrid::kKeyMove);
    notes->moveSelectedNotes(0.0, 3, 0, clip().noteList()[1]);
    EXPECT_EQ(clip().noteList()[1]->noteNum, 127);
    notes->endGesture(NoteGrid::kKeyMove);
    // Moves never pass the last beat a clip holds.
    notes->beginGesture(NoteGrid::kMove);
    notes->moveSelectedNotes(5000.0, 0, 0, clip().noteList()[1]);
    EXPECT_DOUBLE_EQ(clip().noteList()[1]->endTime(), MidiClip::kMaxContentEnd);
    notes->endGesture(NoteGrid::kMove);
    EXPECT_EQ(json(processorClip()), json(clip()));
}

TEST_F(NoteGridTest, APointWinsOverASegmentPassingCloser)
{
    add(60, 0.0, 4.0);
    processor.controller().setParamNormalized(kPitchEditId, 1.0);
    // Points at beats 1 and 3, the second 2 rows up: the segment passes the pointer 2 px away,
    // the first point 6 px away.
    clip().insertExpressionEvent(0, 2, 0, 1.0, 0.5, 0.5, true);
    clip().insertExpressionEvent(0, 2, 1, 3.0, 0.5 + 2.0 / 240.0, 0.5, true);
    CRect rect;
    grid->getNoteRect(*clip().noteList()[0], true, rect);
    const double y0 = grid->pitchPointY(*clip().noteList()[0], 0, rect);
    grid->hitTestPitchExpression(CPoint(25.0 + 6.0, y0 - 2.0));
    EXPECT_EQ(grid->hoverPitchNote, 0);
    EXPECT_EQ(grid->hoverPitchPoint, 0);
    // Past the last point: the flat part, with the last point's value.
    grid->hitTestPitchExpression(CPoint(90.0, y0 - 20.0));
    EXPECT_EQ(grid->hoverSegmentStart, 1);
    EXPECT_EQ(grid->hoverSegmentEnd, -1);
    EXPECT_DOUBLE_EQ(grid->hoverValue, 0.5 + 2.0 / 240.0);
    // Between the points, on the segment: its value under the pointer.
    grid->hitTestPitchExpression(CPoint(50.0, y0 - 10.0));
    EXPECT_EQ(grid->hoverSegmentStart, 0);
    EXPECT_EQ(grid->hoverSegmentEnd, 1);
    EXPECT_NEAR(grid->hoverValue, 0.5 + 1.0 / 240.0, 1e-3);
    // Switching the mode off forgets the hover.
    processor.controller().setParamNormalized(kPitchEditId, 0.0);
    EXPECT_EQ(grid->hoverPitchNote, -1);
}

TEST(NoteGridDrawing, LabelAndBarRules)
{
    struct Case
    {
        double width;
        double rowHeight;
        bool label;
        double bar;
    };
    // The drawn box of a note is one pixel less high than its row.
    for (const Case& c :
         {Case{10.0, 20.0, false, 0.0}, Case{10.5, 20.0, true, 4.0}, Case{30.0, 15.0, true, 2.0},
          Case{30.0, 13.0, true, 0.0}, Case{30.0, 10.0, false, 0.0}, Case{30.0, 11.0, true, 0.0},
          Case{30.0, 17.0, true, 4.0}}) {
        const auto d = NoteGrid::decorationOf(c.width, c.rowHeight, c.rowHeight - 1.0);
        EXPECT_EQ(d.label, c.label) << c.width << " " << c.rowHeight;
        EXPECT_EQ(d.barWidth, c.bar) << c.width << " " << c.rowHeight;
    }
}

TEST_F(NoteGridTest, NoteColoursFadeAndDimInPitchMode)
{
    grid->setColour(NoteGrid::kNoteBase, CColor(100, 100, 100, 200));
    grid->setColour(NoteGrid::kNoteActive, CColor(250, 0, 0, 255));
    grid->setColour(NoteGrid::kNoteSelectedFill, CColor(0, 200, 0, 180));
    MidiNote note;
    note.timeStamp = 1.0;
    note.length = 1.0;
    // A sounding note starts at the active colour and ends near its resting one.
    EXPECT_EQ(grid->noteColours(note, false, false, true, 1.0).fill, CColor(250, 0, 0, 255));
    const CColor late = grid->noteColours(note, false, false, true, 1.999).fill;
    EXPECT_NEAR(late.red, 100, 1);
    EXPECT_NEAR(late.alpha, 200, 1);
    EXPECT_EQ(grid->noteColours(note, true, false, false, 0.0).fill, CColor(0, 200, 0, 180));
    // Pitch-expression mode halves the alpha of fill and border.
    processor.controller().setParamNormalized(kPitchEditId, 1.0);
    const auto dim = grid->noteColours(note, false, false, false, 0.0);
    EXPECT_EQ(dim.fill.alpha, 100);
    EXPECT_EQ(dim.border.alpha, 100);
}

TEST_F(NoteGridTest, TheWheelScrollsAndZoomsTheRows)
{
    // 24 px a notch over 10-px rows; Alt zooms around the pointer (at the bottom: the bottom row
    // stays).
    harness.wheel(CPoint(100, 150), 0.0, 1.0);
    EXPECT_DOUBLE_EQ(clip().gridYOffset, 50.4);
    harness.wheel(CPoint(100, 299), 0.0, 1.0, ModifierKey::Alt);
    EXPECT_DOUBLE_EQ(clip().gridHeight, 24.0);
    EXPECT_NEAR(clip().gridYOffset, 50.4 + 6.0 * (1.0 / 300.0), 1e-9);
    // Shift scrolls the time instead.
    harness.wheel(CPoint(100, 150), 0.0, 1.0, ModifierKey::Shift);
    EXPECT_GT(clip().gridXOffset, 0.0);
    EXPECT_EQ(json(clip()), json(processorClip()));
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(NoteGridTest, TheGridDrawsNotesCurvesTheLassoAndRecordingNotes)
{
    grid->setColour(NoteGrid::kNoteBase, CColor(0, 0, 255, 255));
    grid->setColour(NoteGrid::kNoteSelectedFill, CColor(0, 255, 0, 255));
    add(60, 1.0, 2.0);
    // Inside the region (0 .. 4 beats): the shading past its end would cover the note.
    add(62, 3.0, 0.75);
    select({1});
    clip().insertExpressionEvent(0, 2, 0, 0.5, 0.6, 0.5, true);
    clip().insertExpressionEvent(0, 2, 1, 1.5, 0.4, 0.8, true);
    grid->showSwing = true;
    grid->randomStepLength = 1.0;
    grid->markGridDirty();
    MidiNote recorded;
    recorded.noteNum = 64;
    recorded.timeStamp = 2.0;
    recorded.length = 1.0;
    recorded.recordState = 1;
    processor.controller().recordingClip().insertNote(recorded, false);
    grid->updateLassoSelection(CRect(300, 20, 350, 60));
    // The time selection would shade the selected note.
    clip().timeSelectionIncludesNotes = false;
    CBitmap* frame = harness.render();
    ASSERT_NE(frame, nullptr);
    auto pixels = CBitmapPixelAccess::create(frame);
    ASSERT_TRUE(pixels);
    auto colourAt = [&](const CPoint& p) {
        CColor colour;
        pixels->setPosition(uint32_t(p.x), uint32_t(p.y));
        pixels->getColor(colour);
        return colour;
    };
    // The selected note is green, the other blue, the recording note red.
    const CColor selected = colourAt(CPoint(3.4 * 25.0, at(0.0, 62).y));
    EXPECT_GT(selected.green, 200);
    EXPECT_LT(selected.blue, 100);
    const CColor plain = colourAt(CPoint(1.2 * 25.0, at(0.0, 60).y));
    EXPECT_GT(plain.blue, plain.green);
    const CColor recording = colourAt(CPoint(2.5 * 25.0, at(0.0, 64).y));
    EXPECT_GT(recording.red, 200);
    grid->updateLassoSelection(CRect());
    // The tuning layer with its markers and a hovered point.
    processor.controller().setParamNormalized(kPitchEditId, 1.0);
    harness.mouseMove(CPoint(1.5 * 25.0, 0.0));
    grid->invalid();
    EXPECT_NE(harness.render(), nullptr);
    processor.controller().recordingClip().clearClip(true, false);
}

// A step that moves many notes asks the frame to redraw the grid once, not once per note; once
// drawn, every later change (a lone "modified", a hidden grid shown again) asks for its own redraw.
TEST_F(NoteGridTest, AStepOfManyNotesAsksForOneRedrawAndEachLaterChangeForItsOwn)
{
    ASSERT_NE(grid, nullptr);
    constexpr int64_t kMoved = 12;
    for (int64_t i = 0; i < kMoved; ++i)
        add(int32_t(60 + i % 3), 0.5 * double(i), 0.25);
    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    auto& frame = harness.platform();
    const CRect whole = grid->getViewSize();
    const auto asksForTheGrid = [&frame, whole] {
        for (const CRect& r : frame.getPendingRects().data())
            if (CRect(r).bound(whole) == whole)
                return true;
        return false;
    };
    harness.render();
    frame.resetCounters();
    notes->beginGesture(NoteGrid::kMove);
    notes->moveSelectedNotes(0.25, 0, 0, clip().selectedNotes.front());
    EXPECT_EQ(clip().noteList().back()->timeStamp, 5.75);
    EXPECT_TRUE(asksForTheGrid());
    EXPECT_LT(frame.numInvalidations(), uint64_t(kMoved));
    notes->endGesture(NoteGrid::kMove);

    harness.render();
    EXPECT_FALSE(asksForTheGrid());
    clip().markModified();
    EXPECT_TRUE(asksForTheGrid());

    harness.render();
    grid->setVisible(false);
    harness.render();
    grid->invalid();
    EXPECT_FALSE(asksForTheGrid());
    grid->setVisible(true);
    EXPECT_TRUE(asksForTheGrid());
}

}  // namespace note_grid_test
