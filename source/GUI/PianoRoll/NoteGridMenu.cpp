// The note grid's right-click menu: the tuning-point commands in pitch-expression edit, else the
// clipboard and arrangement commands of the selection, the whole-clip commands and Select All,
// each with its keyboard shortcut as a hint.
#include "source/GUI/PianoRoll/NoteGridMenu.h"

#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/PianoRoll/ClipPlayerNoteGridController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollMenuItems.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <string>

using namespace vgui;

namespace note_grid_menu {

// Builds the menu from the state of the current clip, after the right click itself has updated
// that state. The base controller chooses entries by the selected notes, the shown time range and
// whether pasting is possible, and ties each to a lambda that runs the command later, when the
// entry is picked. The clip player's controller then takes the finished menu and slips in one more
// command beside an existing one. The split test walks the notes and settles whether one entry
// appears at all.
bool offersSplit(const ControllerClipBase& clip)
{
    const TimeRange range = clip.timeSelection;
    for (const auto& note : clip.noteList()) {
        // Stopping here relies on the list being sorted by start. With a selection from 4 to 8, a
        // note at 8 ends the search.
        if (note->timeStamp >= range.end)
            break;
        if (range.start <= note->timeStamp)
            return true;
        const double end = note->endTime();
        // With a selection from 4 to 8, a note from 2 to 5 counts by its end, while one from 2 to
        // 4 merely touches the selection and does not.
        if (end > range.start && end <= range.end)
            return true;
    }
    return false;
}

}  // namespace note_grid_menu

namespace {

using SelectionAction = ControllerClipBase::SelectionAction;
using NotesAction = ControllerClipBase::SelectedNotesAction;
using EntireAction = ControllerClipBase::EntireClipAction;

constexpr int32_t kNoteGridMenuStyle = 1024;
using piano_roll_menu::addCommand;
using piano_roll_menu::addPlain;

}  // namespace

COptionMenu* NoteGridController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    if (!grid_ || view != static_cast<CView*>(grid_))
        return NorvaSubController::createContextMenu(view, where, buttons);
    // The grid first selects what lies under the pointer, as a right click of its own would.
    piano_roll_menu::rightClick(*grid_, where);

    // Read after the right click above, which may have changed the selection that the entries
    // depend on.
    auto* clip = getCurrentClip();
    if (!clip)
        return NorvaSubController::createContextMenu(view, where, buttons);
    const TimeRange range = clip->timeSelection;
    // A range with equal ends, such as 4 to 4, is just a position and does not count as a time
    // selection; a negative start means there is none.
    const bool timeShown = clip->timeSelectionIncludesNotes && range.start >= 0.0 && range.start < range.end;
    const bool pasteOK = canPaste();
    auto* menu = new VellOptionMenu(kNoteGridMenuStyle);

    if (roleValue(PianoRollConfig::kPitchExpressionEdit) == 1.0 && !clip->tuningPointSelection.empty()) {
        addCommand(menu, "Delete", nullptr, false, [this] { eraseSelectedPitchExpressionEvents(); });
        // The clip may have been switched by the time the entry runs, so the captured pointer is
        // compared with the current clip first.
        addPlain(menu, "Reset", [this, clip] {
            if (clip == getCurrentClip())
                resetSelectedPitchExpressionEvents();
        });
        return menu;
    }

    // These helpers return lambdas that hold the action by value, so they stay valid after this
    // method has returned.
    auto selection = [this](SelectionAction action) {
        return [this, action] { performSelectionAction(action); };
    };
    auto notes = [this](NotesAction action) {
        return [this, action] { performSelectedNotesAction(action); };
    };
    auto entire = [this](EntireAction action) { return [this, action] { processEntireClipAction(action); }; };
    if (!clip->selectedNotes.empty() || timeShown) {
        // The copy must come first, since the delete removes what it would read.
        addCommand(menu, "Cut", "x", true, [this] {
            performSelectionAction(SelectionAction::Copy);
            performSelectionAction(SelectionAction::Delete);
        });
        addCommand(menu, "Copy", "c", true, selection(SelectionAction::Copy));
        addCommand(menu, "Paste", "v", true, selection(SelectionAction::Paste));
        // Addresses the last entry, so it has to follow the Paste command directly.
        menu->getEntry(menu->getNbEntries() - 1)->setEnabled(pasteOK);
        addCommand(menu, "Duplicate", "d", true, selection(SelectionAction::Duplicate));
        addCommand(menu, "Delete", nullptr, false, selection(SelectionAction::Delete));
        menu->addSeparator();
        // With no notes selected, the time range alone brought us here, so the commands that need
        // selected notes are left out.
        if (clip->selectedNotes.empty()) {
            addCommand(menu, "Reverse", "r", true, selection(SelectionAction::Reverse));
            if (note_grid_menu::offersSplit(*clip))
                addPlain(menu, "Split Notes", selection(SelectionAction::SplitNotes));
        } else {
            addCommand(menu, "Chop", "u", true, notes(NotesAction::Chop));
            addCommand(menu, "Legato", "l", true, notes(NotesAction::Legato));
            addCommand(menu, "Mute", "0", false, notes(NotesAction::Mute));
            addCommand(menu, "Quantize", "q", true, notes(NotesAction::Quantize));
            addCommand(menu, "Reverse", "r", true, selection(SelectionAction::Reverse));
            addCommand(menu, "Scale Time 50%", "/", false, selection(SelectionAction::ScaleTime50));
            addCommand(menu, "Scale Time 200%", "*", false, selection(SelectionAction::ScaleTime200));
        }
        menu->addSeparator();
    } else if (pasteOK) {
        addCommand(menu, "Paste", "v", true, selection(SelectionAction::Paste));
    }
    addCommand(menu, "Double Entire Clip", "e", true, entire(EntireAction::DoubleEntireClip));
    addPlain(menu, "Scale Entire Clip 50%", entire(EntireAction::ScaleEntireClip50));
    addPlain(menu, "Scale Entire Clip 200%", entire(EntireAction::ScaleEntireClip200));
    addCommand(menu, "Select All", "a", true, notes(NotesAction::SelectAll));
    return menu;
}

COptionMenu* ClipPlayerNoteGridController::createContextMenu(CView* view, const CPoint& where,
                                                             const CButtonState& buttons)
{
    COptionMenu* menu = NoteGridController::createContextMenu(view, where, buttons);
    // For another view the base method hands back a menu that is not the grid's, which must stay
    // as it is.
    if (!menu || !grid_ || view != static_cast<CView*>(grid_))
        return menu;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* entry = menu->getEntry(i);
        // Matches titles that begin with Legato. That entry exists just when notes are selected,
        // so the new command appears under the same condition.
        if (entry->isSeparator() || entry->getTitle().rfind("Legato", 0) != 0)
            continue;
        auto* item = new LambdaMenuItem("Conform to Scale",
                                        [this] { performSelectedNotesAction(NotesAction::ConformToScale); });
        setMenuItemShortcutText(item, "k", 0, kControl);
        menu->addEntry(item, i);
        // The insertion pushes Legato to i + 1, so without this break the next pass would find it
        // again and insert without end.
        break;
    }
    return menu;
}
