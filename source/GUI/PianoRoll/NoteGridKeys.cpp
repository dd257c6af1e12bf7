// The note grid's keyboard commands and arrow-key steps, and its row scroll and zoom by wheel.
#include "source/GUI/PianoRoll/NoteGrid.h"

#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

using SelectionAction = ControllerClipBase::SelectionAction;
using NotesAction = ControllerClipBase::SelectedNotesAction;

}  // namespace

// keyAction stands last in the condition because it uses the controller, the note controller and
// the clip without checking them. A key it does not handle goes on to the base class unconsumed.
void NoteGrid::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type == EventType::KeyDown && Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts) &&
        getController() && noteController_ && getClip() && keyAction(event)) {
        event.consumed = true;
        return;
    }
    TimelineControlBase::onKeyboardEvent(event);
}

bool NoteGrid::keyAction(const KeyboardEvent& event)
{
    auto* clip = getClip();
    // Capital letters are folded to lower case, so Caps Lock does not disable the letter commands.
    const char32_t key =
        event.character >= U'A' && event.character <= U'Z' ? event.character + 32 : event.character;
    // This matches Control alone, without further modifiers. A key not listed here falls through
    // to the sections below, so Control with Delete still deletes.
    if (event.modifiers.is(ModifierKey::Control)) {
        switch (key) {
        case U'a':
            noteController_->performSelectedNotesAction(NotesAction::SelectAll);
            return true;
        case U'c':
            noteController_->performSelectionAction(SelectionAction::Copy);
            return true;
        case U'd':
            noteController_->performSelectionAction(SelectionAction::Duplicate);
            return true;
        case U'e':
            getController()->processEntireClipAction(ControllerClipBase::EntireClipAction::DoubleEntireClip);
            return true;
        case U'k':
            // The key counts as handled for other kinds of clip too, although nothing is done to
            // them.
            if (clip->kindName() == "MidiClip")
                noteController_->performSelectedNotesAction(NotesAction::ConformToScale);
            return true;
        case U'l':
            noteController_->performSelectedNotesAction(NotesAction::Legato);
            return true;
        case U'q':
            noteController_->performSelectedNotesAction(NotesAction::Quantize);
            return true;
        case U'r':
            noteController_->performSelectionAction(SelectionAction::Reverse);
            return true;
        case U'u':
            noteController_->performSelectedNotesAction(NotesAction::Chop);
            return true;
        case U'v':
            noteController_->performSelectionAction(SelectionAction::Paste);
            return true;
        case U'x':
            // Copy has to come first, as Delete takes away the notes it reads.
            noteController_->performSelectionAction(SelectionAction::Copy);
            noteController_->performSelectionAction(SelectionAction::Delete);
            return true;
        default:
            break;
        }
    }
    switch (key) {
    case U'*':
        noteController_->performSelectionAction(SelectionAction::ScaleTime200);
        return true;
    case U'/':
        noteController_->performSelectionAction(SelectionAction::ScaleTime50);
        return true;
    case U'0':
        noteController_->performSelectedNotesAction(NotesAction::Mute);
        return true;
    default:
        break;
    }
    switch (event.virt) {
    case VirtualKey::Back:
    case VirtualKey::Delete:
        // Selected tuning points are deleted ahead of the notes, but only while the grid is in
        // pitch expression mode.
        if (pitchExpressionMode && !clip->tuningPointSelection.empty())
            noteController_->eraseSelectedPitchExpressionEvents();
        else
            noteController_->performSelectionAction(SelectionAction::Delete);
        return true;
    case VirtualKey::Left:
    case VirtualKey::Right:
    case VirtualKey::Up:
    case VirtualKey::Down:
        return arrowKey(int32_t(event.virt), event.modifiers.has(ModifierKey::Shift),
                        event.modifiers.has(ModifierKey::Alt));
    default:
        return false;
    }
}

// Each press is a complete gesture of its own: editMode is set before beginEdit and reset only
// after endEdit, so both calls see the same mode and the press can be recorded as one undo step.
// Returns false when there is nothing to move, which lets the key travel on.
bool NoteGrid::arrowKey(int32_t key, bool shift, bool alt)
{
    auto* clip = getClip();
    // A key press during a running gesture is refused, since it would overwrite that gesture's
    // mode and end it early.
    if (editMode != kNone)
        return false;
    clip->pruneNoteSelection();
    const auto& selected = clip->selectedNotes;
    const auto virt = VirtualKey(key);
    if (virt == VirtualKey::Left || virt == VirtualKey::Right) {
        if (selected.empty())
            return false;
        const bool right = virt == VirtualKey::Right;
        // The anchor is the selected note that leads in the direction of travel: the latest start
        // when going right, the earliest when going left. On equal starts the first one found is
        // kept.
        NoteRef anchor = selected.front();
        for (const auto& note : selected)
            if (right ? note->timeStamp > anchor->timeStamp : note->timeStamp < anchor->timeStamp)
                anchor = note;
        // One grid step: a division of 4 gives 0.25 to the right and -0.25 to the left. The lower
        // bound of 1 prevents a division by zero.
        const double step = (right ? 1.0 : -1.0) / std::max(getGridDivision(), 1);
        if (shift) {
            editMode = alt ? kKeyResizeAlt : kKeyResize;
            beginEdit();
            noteController_->resizeSelectedNoteEnds(step, anchor, alt);
        } else {
            editMode = kKeyMove;
            beginEdit();
            moveSelectionPreview(step, 0, 0, anchor, true);
            // The view follows the moved notes. If the last note ends at or past the region's end
            // and inside the view, that end is set at the right edge: a view of length 8 from 4,
            // with the last end at 10, scrolls to 2. Otherwise the view scrolls just far enough to
            // show an anchor that left it on either side.
            double last = 0.0;
            for (const auto& note : clip->noteList())
                last = std::max(last, note->endTime());
            const double start = viewStart();
            const double length = visibleLength();
            if (clip->regionEndBeats <= last && last < start + length) {
                clip->setGridXOffset(last - length, true);
            } else if (anchor->timeStamp < start) {
                clip->setGridXOffset(anchor->timeStamp, true);
            } else if (anchor->endTime() >= start + length) {
                clip->setGridXOffset(anchor->endTime() - length, true);
            }
        }
        endEdit();
        markRangeDirty();
        editMode = kNone;
        return true;
    }
    const bool up = virt == VirtualKey::Up;
    // With tuning points selected, Up and Down bend them and leave the notes alone; time stays
    // unchanged and nothing snaps to semitones.
    if (!clip->tuningPointSelection.empty()) {
        editMode = kPitchDrag;
        beginEdit();
        noteController_->moveSelectedPitchExpressionEvents(0.0, (up ? 1.0 : -1.0) / 240.0, false);
        endEdit();
        editMode = kNone;
        return true;
    }
    if (selected.empty())
        return false;
    editMode = kKeyMove;
    beginEdit();
    // The anchor is the note furthest in the direction of travel, while the previewed note is the
    // highest one in both directions.
    NoteRef anchor = selected.front();
    NoteRef highest = selected.front();
    for (const auto& note : selected) {
        if (up ? note->noteNum > anchor->noteNum : note->noteNum < anchor->noteNum)
            anchor = note;
        if (note->noteNum > highest->noteNum)
            highest = note;
    }
    // Shift moves by octaves only with note folding off and outside arp clips; otherwise it moves
    // a single row like the plain key.
    const bool octave =
        shift && clip->kindName() != "ArpClip" && clip->noteFoldMode == ControllerClipBase::NoteFoldMode::Off;
    const int32_t sign = up ? 1 : -1;
    moveSelectionPreview(0.0, octave ? 0 : sign, octave ? sign : 0, anchor, true);
    setPreviewNote(highest);
    lastClickTime = nowMs();
    endEdit();
    editMode = kNone;
    return true;
}

void NoteGrid::onMouseWheelEvent(MouseWheelEvent& event)
{
    // The wheel is swallowed during a gesture, so the rows cannot shift under the drag.
    if (editMode != kNone) {
        event.consumed = true;
        return;
    }
    const bool exactlyShift = event.modifiers.is(ModifierKey::Shift);
    const bool exactlyCtrl = event.modifiers.is(ModifierKey::Control);
    // Events without a usable vertical amount, or with only Shift or only Control held, are left
    // to the base class.
    if (event.deltaY == 0.0 || !std::isfinite(event.deltaY) || exactlyShift || exactlyCtrl) {
        TimelineControlBase::onMouseWheelEvent(event);
        return;
    }
    event.consumed = true;
    if (!getClip() || !noteController_)
        return;
    if (event.modifiers.is(ModifierKey::Alt)) {
        const CRect view = getViewSize();
        const double y = event.mousePosition.y;
        // The zoom anchor is a fraction of the view's height counted from the bottom: 50 below the
        // top of a view 200 high gives 0.75.
        const double anchor = y > view.top ? 1.0 - (y - view.top) / view.getHeight() : 0.0;
        noteController_->zoomRows(event.deltaY * 8.0, anchor);
        return;
    }
    const bool inverted = (event.flags & MouseWheelEvent::DirectionInvertedFromDevice) != 0;
    // Converts the wheel amount to rows: with a row height of 12, a delta of 1 scrolls by 2 rows.
    // The sign flips when the system has inverted the device's direction, so the rows follow the
    // physical wheel.
    const double amount = event.deltaY * (inverted ? -24.0 : 24.0) / rowHeight;
    // scrollRowsTo takes an absolute row, so the amount is added to the first row now shown.
    if (amount != 0.0)
        noteController_->scrollRowsTo(amount + firstRow());
}
