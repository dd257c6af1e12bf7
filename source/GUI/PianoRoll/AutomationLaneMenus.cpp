// The lane controller's menus: a lane tab's ("Clear All on This Tab", "Export MIDI"), an
// automation lane's clipboard and whole-clip commands, the expression lane's, and the add-lane
// menu behind the strip's "+"; and the lane written as a MIDI file, through the save dialog or
// dragged out of the editor.
#include "source/GUI/PianoRoll/AutomationLaneController.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ClipLaneContent.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Pages/DragExportController.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/LaneNames.h"
#include "source/GUI/PianoRoll/PianoRollMenuItems.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Clips/ClipMidiConversion.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>

using namespace vgui;

namespace {

using MenuLaneKind = ControllerClipBase::LaneKind;
using LaneSelectionAction = ControllerClipBase::SelectionAction;
using LaneEntireAction = ControllerClipBase::EntireClipAction;

constexpr int32_t kLaneMenuStyle = 1024;
// Macro n's value parameter sits at this id plus 1000 * n, so lane 132, the third macro lane, is
// looked up as 7002000.
constexpr vst3::ParamID kFirstMacroValueParam = 7000000;

}  // namespace

// Gives the number under which a lane is written to MIDI, or -1 when it can't be written. Lanes
// 0..129 stand for themselves, while macro lanes 130..137 use the controller number held by the
// macro's parameter. Lanes above 137 give -1. Callers take any negative result to mean that there
// is no MIDI export.
int32_t AutomationLaneController::exportTarget(int32_t lane) const
{
    if (lane >= 0 && lane <= 129)
        return lane;
    if (lane >= 130 && lane <= 137 && controller_) {
        auto* parameter = dynamic_cast<NorvaParameter*>(
            controller_->getParameterObject(kFirstMacroValueParam + vst3::ParamID(1000 * (lane - 130))));
        // A missing parameter, or one of another type, reads as -1 and fails the 0..127 test
        // below, so an unassigned macro ends at the final -1.
        const int32_t number = parameter ? parameter->getMidiCC() : -1;
        if (number >= 0 && number <= 127)
            return number;
    }
    return -1;
}

// --- context menus ------------------------------------------------------------------------------

COptionMenu* AutomationLaneController::createContextMenu(CView* view, const CPoint& where,
                                                         const CButtonState& buttons)
{
    // The view decides the menu: a lane tab first, then one of the automation lanes, then the
    // expression lane. A view that matches none of them, or matches without meeting its condition,
    // goes on to the base class at the end.
    auto* clip = getCurrentClip();
    auto* tab = dynamic_cast<AutomationLaneTab*>(view);
    if (tab && clip && tab->lane != Lane{MenuLaneKind::Attribute, 0}) {
        const Lane lane = tab->lane;
        // While the live recording already holds content for this lane, the tab gets no menu at
        // all, not even the base class's.
        if (auto* recording = liveRecordingClip(); recording && laneHasContent(*recording, lane))
            return nullptr;
        auto* menu = new VellOptionMenu(kLaneMenuStyle);
        // The command keeps the clip and lane by value, so it acts on the clip that was current
        // when the menu opened, even if another one is current by the time it is chosen.
        piano_roll_menu::addPlain(menu, "Clear All on This Tab",
                                  [this, clip, lane] { clearLane(*clip, lane); });
        if (lane.kind == MenuLaneKind::Automation) {
            const int32_t target = exportTarget(lane.index);
            if (target >= 0) {
                // A macro's controller number depends on its assignment, so the title shows it: a
                // macro lane assigned to 74 reads "Export MIDI (CC74)...". The other lanes have a
                // fixed target and need no number.
                const std::string title = lane.index >= 130
                                              ? "Export MIDI (CC" + std::to_string(target) + ")..."
                                              : "Export MIDI...";
                piano_roll_menu::addPlain(menu, title,
                                          [this, clip, lane] { exportLaneToMidiFile(*clip, lane.index); });
            }
        }
        return menu;
    }
    auto* automation = dynamic_cast<AutomationLane*>(view);
    if (automation && clip &&
        std::find(automationLanes_.begin(), automationLanes_.end(), automation) != automationLanes_.end()) {
        piano_roll_menu::rightClick(*automation, where);
        const int32_t laneId = automation->laneId;
        // The range and the flags tested below are read only after this call, so the menu is built
        // from the recomputed time selection.
        clip_time_selection::recompute(*clip);
        const TimeRange range = clip->timeSelection;
        const bool macroView = macroLanesShown();
        // With the macro lanes shown together, an active time selection may cover some lanes and
        // not others, so this lane must be part of it: lanes 130..137 have a flag each (lane 133
        // reads flag 3), the rest share timeSelectionIncludesLane. With a single lane shown, an
        // active selection or one that includes notes is enough.
        const bool laneInRange =
            macroView ? clip->timeSelectionActive &&
                            (laneId >= 130 && laneId <= 137 ? clip->macroLaneRangeFlags[size_t(laneId - 130)]
                                                            : clip->timeSelectionIncludesLane)
                      : clip->timeSelectionActive || clip->timeSelectionIncludesNotes;
        // A negative start means no usable range, and an empty range isn't enough either. With
        // start and end both at 4.0 this is false, yet canPaste below can still be true, because
        // pasting needs only a position.
        const bool timeRange = range.start >= 0.0 && range.start < range.end && laneInRange;
        bool clipboardPoints = false;
        // One copied lane with at least one point is enough to allow pasting; a clipboard whose
        // lanes are all empty does not count.
        if (context_)
            for (const auto& copied : context_->clipEditClipboard.lanes)
                clipboardPoints = clipboardPoints || !copied.points.empty();
        const bool canPaste = clipboardPoints && range.start >= 0.0 && range.start <= range.end;
        // The clip keeps its selected points for one lane at a time, so points selected on another
        // lane must not bring up the editing commands here.
        const bool selectedPoints =
            clip->selectedAutomationLane == laneId && !clip->selectedAutomationPoints.empty();
        auto selection = [this](LaneSelectionAction action) {
            return [this, action] { performSelectionAction(int32_t(action)); };
        };
        auto* menu = new VellOptionMenu(kLaneMenuStyle);
        if (selectedPoints || timeRange) {
            // Copy has to run before Delete, which removes what the copy reads.
            piano_roll_menu::addCommand(menu, "Cut", "x", true, [this] {
                performSelectionAction(int32_t(LaneSelectionAction::Copy));
                performSelectionAction(int32_t(LaneSelectionAction::Delete));
            });
            piano_roll_menu::addCommand(menu, "Copy", "c", true, selection(LaneSelectionAction::Copy));
            piano_roll_menu::addCommand(menu, "Paste", "v", true, selection(LaneSelectionAction::Paste));
            // Reaches the Paste entry just added as the last one, so no other entry may be added
            // between the two lines. Here Paste stays visible but greyed when nothing can be
            // pasted; without a selection or range it is left out instead.
            menu->getEntry(menu->getNbEntries() - 1)->setEnabled(canPaste);
            if (timeRange)
                piano_roll_menu::addCommand(menu, "Duplicate", "d", true,
                                            selection(LaneSelectionAction::Duplicate));
            piano_roll_menu::addCommand(menu, "Delete", nullptr, false,
                                        selection(LaneSelectionAction::Delete));
            // Without a time range, this branch can only have been entered because points are
            // selected on this lane, and those are what Reset works on.
            if (!timeRange)
                piano_roll_menu::addPlain(menu, "Reset", [this, clip] {
                    if (context_)
                        clip->resetSelectedAutomationEvents(undo_, *context_);
                });
            menu->addSeparator();
            if (timeRange) {
                piano_roll_menu::addCommand(menu, "Reverse", "r", true,
                                            selection(LaneSelectionAction::Reverse));
                piano_roll_menu::addCommand(menu, "Scale Time 50%", "/", false,
                                            selection(LaneSelectionAction::ScaleTime50));
                piano_roll_menu::addCommand(menu, "Scale Time 200%", "*", false,
                                            selection(LaneSelectionAction::ScaleTime200));
                menu->addSeparator();
            }
        } else if (canPaste) {
            piano_roll_menu::addCommand(menu, "Paste", "v", true, selection(LaneSelectionAction::Paste));
        }
        // The whole-clip commands don't depend on a selection or range, so they are added on every
        // path through this branch.
        auto entire = [this](LaneEntireAction action) {
            return [this, action] { processEntireClipAction(action); };
        };
        piano_roll_menu::addCommand(menu, "Double Entire Clip", "e", true,
                                    entire(LaneEntireAction::DoubleEntireClip));
        piano_roll_menu::addPlain(menu, "Scale Entire Clip 50%", entire(LaneEntireAction::ScaleEntireClip50));
        piano_roll_menu::addPlain(menu, "Scale Entire Clip 200%",
                                  entire(LaneEntireAction::ScaleEntireClip200));
        piano_roll_menu::addCommand(menu, "Select All", "a", true, [clip, laneId] {
            // The points are looked up when the command is chosen, not when the menu is built, so
            // the lane may have changed in between. The id is checked before it is used as an
            // index into the clip's lanes.
            const AutomationPoints* points =
                isAutomationDest(laneId) ? clip->lanes[size_t(laneId)].get() : nullptr;
            if (!points || points->empty())
                return;
            // Notes, expression points, pitch expression, automation points and the time range are
            // all deselected first, so that only this lane's points end up selected. The lane is
            // then made the selected one before its points are marked. An empty lane returns above
            // and leaves the existing selection alone.
            clip->clearNoteSelection(false);
            clip->clearExpressionLaneSelection();
            clip->clearPitchExpressionSelection();
            clip->clearAutomationEventSelection();
            clip->clearTimeSelection();
            clip->selectAutomationLane(laneId);
            for (size_t i = 0; i < points->size(); ++i)
                if (!(*points)[i].selected)
                    clip->setAutomationEventSelected(int64_t(i), true);
        });
        return menu;
    }
    // The null test comes first because a null view would otherwise equal an expression lane that
    // doesn't exist. With no expression points selected, the request goes on to the base class.
    if (view && view == static_cast<CView*>(expressionLane_) && clip &&
        !clip->expressionPointSelection.empty()) {
        piano_roll_menu::rightClick(*expressionLane_, where);
        auto* menu = new VellOptionMenu(kLaneMenuStyle);
        piano_roll_menu::addCommand(menu, "Delete", nullptr, false,
                                    [this] { eraseSelectedExpressionEvents(); });
        piano_roll_menu::addPlain(menu, "Reset", [this] { resetSelectedExpressionEvents(); });
        return menu;
    }
    return NorvaSubController::createContextMenu(view, where, buttons);
}

// --- "Clear All on This Tab" --------------------------------------------------------------------

void AutomationLaneController::clearLane(ControllerClipBase& clip, const Lane& lane)
{
    // Each lane kind first saves what it is about to remove, then hands performStep one function
    // that clears and one that restores. Both outlive this call, so they hold copies of the saved
    // values and a plain pointer to the clip. Notes are addressed by index, so the note order must
    // be the same when a function runs as when the values were saved.
    auto* c = &clip;
    auto* lasso = getLassoSelection();
    auto clearLasso = [c, lasso] {
        // Tested each time the step runs, not when it is created: the lasso is cleared only if
        // this clip is the edited one at that moment.
        if (c->isEditedClip() && lasso)
            lasso->clear();
    };
    switch (lane.kind) {
    case MenuLaneKind::Attribute: {
        // An index outside the attributes is moved to the nearest valid one, so -1 clears
        // attribute 0. The other two kinds return on a bad index instead.
        const int32_t attribute = std::clamp(lane.index, 0, kNumNoteAttributes - 1);
        if (clip.noteList().empty())
            return;
        std::vector<double> before;
        for (const auto& note : clip.noteList())
            before.push_back(note->attributes[size_t(attribute)]);
        const Lane shown{MenuLaneKind::Attribute, attribute};
        performStep(
            [c, clearLasso, attribute] {
                clearLasso();
                const double rest = c->defaultNoteAttribute(attribute);
                for (size_t i = 0; i < c->noteList().size(); ++i)
                    c->setNoteAttribute(int64_t(i), attribute, rest);
                c->changed(ControllerClipBase::kLanesChanged);
            },
            [c, clearLasso, attribute, before, shown] {
                clearLasso();
                // Bounded by both sizes, so a note list whose length differs from the saved one is
                // not read past its end.
                for (size_t i = 0; i < c->noteList().size() && i < before.size(); ++i)
                    c->setNoteAttribute(int64_t(i), attribute, before[i]);
                // Restoring also selects the lane, so the user sees what came back. It uses the
                // clamped index, not the one passed in.
                c->setSelectedLane(shown);
            });
        return;
    }
    case MenuLaneKind::Automation: {
        const int32_t id = lane.index;
        if (!isAutomationDest(id))
            return;
        // Happens before the test for an empty lane and outside the step, so the point selection
        // is dropped even when there is nothing to clear, and restoring the lane doesn't bring it
        // back.
        clip.clearAutomationEventSelection();
        const AutomationPoints* points = clip.lanes[size_t(id)].get();
        if (!points || points->empty())
            return;
        // The copies are marked unselected because the clip's point selection has just been
        // cleared; restored points still marked as selected would disagree with it.
        AutomationPoints saved(points->begin(), points->end());
        for (auto& point : saved)
            point.selected = false;
        performStep(
            [c, clearLasso, id] {
                clearLasso();
                c->removeAutomationLane(id);
                c->changed(ControllerClipBase::kLanesChanged);
            },
            [c, clearLasso, id, saved, lane] {
                clearLasso();
                c->setAutomationLane(id, saved);
                c->setSelectedLane(lane);
            });
        return;
    }
    case MenuLaneKind::Expression: {
        const int32_t list = lane.index;
        if (list < 0 || list >= kNumNoteExpressions)
            return;
        // Per note (by index), its points of the expression.
        std::vector<std::pair<int64_t, AutomationPoints>> saved;
        for (size_t i = 0; i < clip.noteList().size(); ++i)
            if (const auto& points = clip.noteList()[i]->expressionEvents[size_t(list)]; !points.empty())
                saved.emplace_back(int64_t(i), AutomationPoints(points.begin(), points.end()));
        // Notes without points of this expression were skipped above, so an empty list means there
        // is nothing to clear and no step is made.
        if (saved.empty())
            return;
        performStep(
            [c, clearLasso, list, saved] {
                clearLasso();
                // Points go from last to first, because removing one shifts the indexes after it:
                // three points are removed as 2, 1, 0.
                for (const auto& [note, points] : saved)
                    for (size_t k = points.size(); k-- > 0;)
                        c->removeExpressionEvent(note, list, int64_t(k));
                c->changed(ControllerClipBase::kLanesChanged);
            },
            [c, clearLasso, list, saved, lane] {
                clearLasso();
                // Points go back from first to last, so each index equals the number already
                // inserted for that note and the saved order returns.
                for (const auto& [note, points] : saved)
                    for (size_t k = 0; k < points.size(); ++k)
                        c->insertExpressionEvent(note, list, int64_t(k), points[k].timeStamp, points[k].value,
                                                 points[k].curve, true);
                c->setSelectedLane(lane);
            });
        return;
    }
    default:
        return;
    }
}

// --- the add-lane menu --------------------------------------------------------------------------

void AutomationLaneController::addLaneEntry(COptionMenu* menu, const std::string& title, const Lane& lane)
{
    // The clip is fetched when the entry is chosen, so the lane opens in whichever clip is current
    // then. If the lane is already selected, nothing happens.
    auto* item = new LambdaMenuItem(title, [this, lane] {
        if (auto* clip = getCurrentClip(); clip && clip->selectedLane != lane)
            clip->setSelectedLane(lane);
    });
    item->setEnabled(!isLaneTabShown(lane));
    menu->addEntry(item);
}

// Finds a submenu by its exact title. An entry with that title but no submenu is passed over, and
// the result is null when nothing matches, so callers must test it.
COptionMenu* AutomationLaneController::addLaneSubmenu(COptionMenu* menu, const char* title) const
{
    if (!menu)
        return nullptr;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (CMenuItem* entry = menu->getEntry(i); entry && entry->getTitle() == title && entry->getSubmenu())
            return entry->getSubmenu();
    return nullptr;
}

void AutomationLaneController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu || menu != static_cast<COptionMenu*>(addLaneMenu_))
        return;
    // The menu is rebuilt at every opening because each entry is enabled or greyed by the tabs
    // shown at that moment. It is emptied before the strip is checked, so without a strip it opens
    // empty.
    menu->removeAllEntry();
    if (!tabStrip_)
        return;
    auto submenu = [&](const char* title) {
        // The local reference ends when the lambda returns; the raw pointer stays usable because
        // the entry in the parent menu holds the submenu.
        auto sub = makeOwned<VellOptionMenu>(kLaneMenuStyle);
        menu->addEntry(sub, title);
        return sub.get();
    };
    auto* attributes = submenu("Note Attributes");
    // Starts at 1, leaving out attribute 0, the same lane whose tab gets no menu in
    // createContextMenu.
    for (int32_t i = 1; i < kNumNoteAttributes; ++i)
        addLaneEntry(attributes, getLaneName({MenuLaneKind::Attribute, i}), {MenuLaneKind::Attribute, i});
    auto* expressions = submenu("Expression");
    // Expression 2 is deliberately absent from this list, so the add-lane menu doesn't offer it.
    for (const int32_t i : {0, 1, 3, 4})
        addLaneEntry(expressions, noteExpressionName(i), {MenuLaneKind::Expression, i});
    auto* macros = submenu("Macro");
    for (int32_t lane = 130; lane <= 137; ++lane)
        addLaneEntry(macros, automationLaneName(lane), {MenuLaneKind::Automation, lane});
    auto* midi = submenu("MIDI");
    addLaneEntry(midi, automationLaneName(129), {MenuLaneKind::Automation, 129});
}

// --- MIDI files ---------------------------------------------------------------------------------

SharedPointer<IDataPackage> AutomationLaneController::makeLaneDragData(int position)
{
    // Builds what a dragged lane tab carries; position is an index into the clip's laneTabs. A
    // lane with a MIDI target becomes a file path, any other lane a binary payload. A null result
    // means there is nothing to drag.
    auto* clip = getCurrentClip();
    if (!clip || position < 0 || size_t(position) >= clip->laneTabs.size())
        return nullptr;
    const Lane lane = clip->laneTabs[size_t(position)];
    const int32_t target = lane.kind == MenuLaneKind::Automation ? exportTarget(lane.index) : -1;
    if (target < 0) {
        const auto bytes = lanePayload(lane);
        return makeOwned<CDropSource>(bytes.data(), uint32_t(bytes.size()), IDataPackage::kBinary);
    }
    if (!controller_)
        return nullptr;
    const std::string folder = DragExportController::rendersFolder(*controller_);
    if (folder.empty())
        return nullptr;
    // One file name in the renders folder, whatever the clip is called.
    const std::string path =
        folder + DragExportController::fileNamePart(laneExportName(*clip, target)) + ".mid";
    ClipExportSettings settings;
    settings.swingAmount = controller_->getSwingRatio();
    settings.swingPeriod = controller_->getSwingDivisionBeats();
    // The file is written here, before the package exists, so the path it carries points to a
    // finished file. If writing fails, the user is told the path and no package is returned.
    if (!exportLaneToMidi(*clip, lane.index, target, path, settings)) {
        controller_->alert("Unable to Write MIDI File", "The attempted path is here: %s", path.c_str());
        return nullptr;
    }
    auto package = makeOwned<CDropSource>();
    package->addFilePath(path);
    return package;
}

void AutomationLaneController::exportLaneToMidiFile(ControllerClipBase& clip, int32_t lane)
{
    // The target is settled before the dialog opens, so the suggested name and the written file
    // use the same controller number even if the macro is reassigned meanwhile.
    const int32_t target = exportTarget(lane);
    auto* frame = tabStrip_ ? tabStrip_->getFrame() : nullptr;
    if (target < 0 || !controller_ || !frame)
        return;
    // Copied to a local so that the callback holds the controller itself and not this lane
    // controller. The clip is held by pointer and must still exist when the path arrives.
    INorvaController* controller = controller_;
    controller_->runMIDISaveSelector("Save MIDI as", laneExportName(clip, target).c_str(), frame,
                                     [controller, c = &clip, lane, target](const std::string& path) {
                                         // Swing is read once the path has been chosen, so the
                                         // file gets the swing in force at that moment, not when
                                         // the menu was used.
                                         ClipExportSettings settings;
                                         settings.swingAmount = controller->getSwingRatio();
                                         settings.swingPeriod = controller->getSwingDivisionBeats();
                                         if (!exportLaneToMidi(*c, lane, target, path, settings))
                                             controller->alert("Unable to Write MIDI File",
                                                               "The attempted path is here: %s",
                                                               path.c_str());
                                     });
}
