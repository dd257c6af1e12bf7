// The clip player's note grid with its keyboard on a controller connected to a processor, the
// keys the controller plays recorded on their way to the processor.
#pragma once

#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PianoRoll/ClipEditChecks.h"
#include "tests/GUI/PianoRoll/PianoRollTestColours.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace clip_player_grid {

// Brings a controller and its processor to a known state, builds a page with a keyboard beside a
// note grid, and keeps pointers to the views. Tests fill the clip with add() and select(), aim the
// mouse with at() and key(), and compare the result through table() or json(). An undo check needs
// the clip's JSON taken before the gesture. The page's controller notes each previewed key before
// passing it on, so a test can read the keys in order.
constexpr vst3::ParamID kSelectedClipId = 408000000;
constexpr vst3::ParamID kNotePreviewId = 408000011;
constexpr vst3::ParamID kPitchEditId = 408000012;

// The controller, with every key it plays kept as (new, old).
class KeyRecordingController : public ClipPlayerNoteGridController
{
public:
    // PianoRollControllerBase is a virtual base, so this most derived class must construct it
    // itself, with the clip player's configuration.
    KeyRecordingController(vgui::IController* parent, INorvaController* controller,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop)
        : PianoRollControllerBase(parent, controller, description, runLoop, clipPlayerConfig(controller)),
          ClipPlayerNoteGridController(parent, controller, description, runLoop)
    {}
    void previewNote(int32_t noteNum, int32_t oldNoteNum) override
    {
        // The pair is stored first and then forwarded, so the normal preview still reaches the
        // processor.
        keys.emplace_back(noteNum, oldNoteNum);
        ClipPlayerNoteGridController::previewNote(noteNum, oldNoteNum);
    }
    std::vector<std::pair<int32_t, int32_t>> keys;
};

struct ClipPlayerGridFixture : page_test::PageFixture
{
    // 320 px of grid over 16 beats give 20 px a beat; the grid starts right of the 40 px keyboard.
    // Both must follow the sizes in the constructor, or at() misses its cells.
    static constexpr double kBeatWidth = 20.0;
    static constexpr double kGridLeft = 40.0;

    ClipPlayerGridFixture()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.edit(kSelectedClipId, 0);
        processor.controller().setParamNormalized(kPitchEditId, 0.0);
        processor.controller().setParamNormalized(kNotePreviewId, 0.0);
        // The clip belongs to the controller and not to the page, so its notes are removed before
        // the view settings below are applied.
        clip().clearClip(true, true);
        // 16 beats over 320 px from x = 40 and 30 rows of 10 px from note 48; the keyboard left.
        clip().setDisplayLength(64.0);
        clip().setGridWidth(16.0, false);
        clip().setGridYOffset(48.0);
        clip().setGridHeight(30.0);
        clip().setGridDivision(4);
        clip().setSnapEnabled(true);
        processor.controller().getControllerContext().clipEditClipboard = ClipEditClipboard{};
        // No key sounds from an earlier page.
        processor.controller().getControllerContext().clipRowFlags.fill(0);
        // Cleared after the setup, so that a test's first edit is the only step on the undo stack.
        undo().clear();
        vgui::UIDescriptionBuilder builder;
        piano_roll_colours::add(builder).tpl("Page",
                                             vgui::view("CViewContainer")
                                                 .size(400, 300)
                                                 .sub("ClipPlayerNoteGridController")
                                                 .add(vgui::view("PianoRollKeyboard").at(0, 0).size(40, 300))
                                                 .add(vgui::view("NoteGrid").at(40, 0).size(320, 300)));
        // Runs while the page is built. The same controller is stored twice: in `notes` with its
        // full type, and in the base fixture's `page`.
        build(builder, [this](std::string_view, vgui::IController* parent) {
            notes =
                new KeyRecordingController(parent, &processor.controller(), &description, &harness.runLoop());
            page = notes;
            return notes;
        });
        // `notes` is still null if the build never asked for the sub-controller; the views then
        // stay null too, and a test can assert on that.
        grid = notes ? notes->getGrid() : nullptr;
        keyboard = notes ? notes->getKeyboard() : nullptr;
    }
    ~ClipPlayerGridFixture()
    {
        Prefs::instance().setBool(Prefs::Bool::EnableKeyboardShortcuts, true);
        processor.controller().setParamNormalized(kPitchEditId, 0.0);
        undo().clear();
    }

    ControllerMidiClip& clip() { return *processor.controller().midiClipBank().clip(0); }
    const MidiClip& processorClip() { return *processor.dsp->clipPlayer().clip(0).clip; }
    UndoManager& undo() { return processor.controller().getUndoManager(); }

    // The middle of a note's cell on the grid, and of a key on the keyboard's playing half.
    static vgui::CPoint at(double beat, int32_t note)
    {
        // Rows count up from the bottom: note 48 at beat 2 gives (80, 295), and note 77, the top
        // row, gives y 5. The 5 px aim at the middle of a 10 px row.
        return vgui::CPoint(kGridLeft + beat * kBeatWidth, 300.0 - (note - 48 + 1) * 10.0 + 5.0);
    }
    // Reuses the grid's y, since keyboard and grid share their top and height; only x differs.
    static vgui::CPoint key(int32_t note) { return vgui::CPoint(30.0, at(0.0, note).y); }

    int64_t add(int32_t key, double start, double length)
    {
        MidiNote note;
        note.noteNum = key;
        note.timeStamp = start;
        note.length = length;
        // The result of insertNote is handed on for the test to check or use.
        return clip().insertNote(note, true);
    }
    void select(std::initializer_list<int64_t> indices)
    {
        // The old selection goes first, so the listed notes end up as the whole selection. The
        // indices are positions in noteList() and must be in range.
        clip().clearNoteSelection(false);
        for (const int64_t index : indices)
            clip().setNoteSelected(clip().noteList()[size_t(index)], true, true);
    }
    static nlohmann::json json(const MidiClip& c) { return clip_edit_checks::clipJson(c); }
    void expectOneStep(const nlohmann::json& before)
    {
        // Expects the edit to be the only step on the stack, and leaves the clip with the edit
        // redone.
        clip_edit_checks::expectOneUndoStep(undo(), clip(), processorClip(), before);
    }
    // The notes as "key@start+length" (m for muted), in list order.
    std::string table()
    {
        std::string text;
        for (const auto& note : clip().noteList()) {
            char line[64];
            // A note 60 at beat 1 lasting half a beat, then a muted 62 at beat 2, read "60@1+0.5;
            // 62@2+1m". An empty clip gives an empty string.
            std::snprintf(line, sizeof(line), "%s%d@%g+%g%s", text.empty() ? "" : "; ", note->noteNum,
                          note->timeStamp, note->length, note->muted ? "m" : "");
            text += line;
        }
        return text;
    }

    KeyRecordingController* notes = nullptr;
    NoteGrid* grid = nullptr;
    PianoRollKeyboard* keyboard = nullptr;
};

}  // namespace clip_player_grid
