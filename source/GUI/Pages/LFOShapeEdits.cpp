// The LFO page's reactions to its controls: drawing in the curve and path views as one undo step
// each, stepping through shape files, phase snapping, the mode that follows the type, the
// open/closed path switch, loading shape, path and MIDI files and drops on the views.
#include "source/GUI/Pages/LFOController.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

using namespace vgui;

namespace {

constexpr const char* kMidiImportErrorTitle = "MIDI Import Error";

// Equality covers the whole value set, so an assignment that differs in one value counts as a
// different one. In finishShapeEdit such a change appears as one removed entry plus one added
// entry.
bool sameAssignment(const LFOPointModAssignment& a, const LFOPointModAssignment& b)
{
    return a.values == b.values;
}

bool contains(const std::vector<LFOPointModAssignment>& list, const LFOPointModAssignment& entry)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return sameAssignment(e, entry); });
}

// Whether the file's extension begins with the letters, in any case.
bool extensionStartsWith(const std::string& path, const char* letters)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder name, not to an extension: in
    // "/my.files/take" the dot is at 3 and the slash at 9, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = path.substr(dot + 1);
    const size_t count = std::char_traits<char>::length(letters);
    if (extension.size() < count)
        return false;
    // Only the file's side is lowered, so the letters must be passed in lower case. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values, which
    // non-ASCII bytes can be. With "mid", both "MID" and "midi" match.
    for (size_t i = 0; i < count; ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != letters[i])
            return false;
    return true;
}

}  // namespace

// --- Helpers -------------------------------------------------------------------------------------

void LFOController::sendCurve(const LFOCurveData& curve) const
{
    lfo_shapes::sendCurve(sender_, getModuleIndex(), curve);
}

void LFOController::sendPath(const LFOPathData& path) const
{
    lfo_shapes::sendPath(sender_, getModuleIndex(), path);
}

void LFOController::performAndAdd(std::function<void()> perform, std::function<void()> undo)
{
    performAsOneStep(undo_, perform, std::move(undo));
}

// Builds the part of an undo step that sets a shape's shown name and its selection in the file
// list. The closure captures the context and the LFO's index instead of this controller, so it
// still addresses the edited LFO when it runs later.
std::function<void()> LFOController::makeNamePart(int32_t type, const std::string& relativePath,
                                                  const std::string& name)
{
    ControllerContext* context = context_;
    const auto lfo = static_cast<size_t>(getModuleIndex());
    return [context, lfo, type, relativePath, name] {
        MenuData* list = type == kTypePath ? static_cast<MenuData*>(context->fileMenus.lfoPaths[lfo].get())
                                           : static_cast<MenuData*>(context->fileMenus.shapes[lfo].get());
        (type == kTypePath ? context->lfoPathNames[lfo] : context->lfoCurveNames[lfo]) = name;
        list->selectPath(nullptr, relativePath.c_str(), true, false);
    };
}

void LFOController::setModePlain(int32_t mode)
{
    const vst3::ParamID id = getParamIdForTag(kParamMode);
    controller_->beginEdit(id);
    setParamPlainValue(kParamMode, mode);
    controller_->endEdit(id);
}

// Types up to kTypePath want retrigger, the later ones free running. Envelope mode is replaced for
// the later types in any case; otherwise the mode changes only while the default-mode parameter is
// nonzero. valueChanged sets that parameter to 0 when the mode control is used, so a mode chosen
// by hand survives a change of type.
void LFOController::modeFollowsType()
{
    const int32_t mode = getLFOMode();
    const int32_t wanted = lfoType_ <= kTypePath ? kModeRetrig : kModeFree;
    if (lfoType_ > kTypePath && mode == kModeEnvelope) {
        setModePlain(wanted);
        return;
    }
    vst3::Parameter* defaultMode = parameterForTag(kParamDefaultMode);
    if (defaultMode && defaultMode->toPlain(defaultMode->getNormalized()) != 0. && mode != wanted)
        setModePlain(wanted);
}

// Rounds the phase control to the nearest grid step or path point and returns whether it did so.
// On false the control's value is untouched, and valueChanged goes on with the ordinary handling.
bool LFOController::snapPhase(CControl* control)
{
    CFrame* frame = control->getFrame();
    if (!frame)
        return false;
    // The comparison is exact: Shift and Alt must both be held, and a further modifier turns
    // snapping off.
    if (frame->getCurrentMouseButtons().getModifierState() != (kShift | kAlt))
        return false;
    int32_t steps = 0;
    if (lfoType_ == kTypeCurve && display_) {
        steps = static_cast<int32_t>(getParamPlainValue(kParamGridX));
    } else if (lfoType_ == kTypePath && pathDisplay_) {
        const LFOPathData& path = controllerPath();
        // A closed path has one more segment than an open one, the one back to its start. Five
        // points give 5 steps when closed and 4 when open.
        steps = path.numPoints - (path.isOpen ? 1 : 0);
    }
    // Also covers an open path with one point or none, which gives 0 or -1 steps; the division
    // below needs a positive count.
    if (steps <= 0)
        return false;
    const double value = control->getValueNormalized();
    // Adding 0.5 before the floor rounds to the nearest step. With 8 steps, 0.30 becomes 2.4, then
    // 2.9, then step 2, which is 0.25.
    control->setValueNormalized(static_cast<float>(std::floor(value * steps + 0.5) / steps));
    return true;
}

// --- Dispatch ------------------------------------------------------------------------------------

void LFOController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    // These two tags report a change in the number of points, with the value passed on as an
    // integer. They return before the base class could treat them as parameter changes.
    if (tag == kPointInsertedTag || tag == kPointRemovedTag) {
        const auto k = static_cast<int32_t>(control->getValue());
        if (tag == kPointInsertedTag)
            pointInserted(k);
        else
            pointRemoved(k);
        return;
    }
    // Runs for each change while drawing, so the processor follows the curve live. The undo step
    // is not made here but in finishShapeEdit, when the edit ends.
    if (display_ && control == display_) {
        LFOCurveData curve;
        display_->getCurveData(curve);
        sendCurve(curve);
        display_->updateCurveTable(true);
        // The loopback view is refreshed only if this LFO is the one the display has active;
        // otherwise it would be given another LFO's curve.
        if (display_->getValue() >= LFODisplay::kLoopbackValue && display_->activeIndex == getModuleIndex())
            display_->showLoopbackForMode(processorCurve(), getLFOMode());
        display_->invalid();
    }
    // Nothing is copied out of the view here, unlike for the curve: the record sent is the
    // controller's own path, the same one finishShapeEdit compares with its backup.
    if (pathDisplay_ && control == pathDisplay_) {
        sendPath(controllerPath());
        animate();
    }
    if (tag == kShapeRockerTag && shapeMenu_) {
        if (MenuData* list = fileListFor(lfoType_)) {
            // The old selection must be read before selectAdjacent moves it, since it is what undo
            // returns to. An empty string means no file was selected, and loadDataFromFile then
            // keeps the shape's data for undo instead.
            const std::string previous =
                list->getSelectedEntry() >= 0 ? list->getSelectedPath() : std::string();
            std::string path;
            if (list->selectAdjacent(shapeMenu_, static_cast<int32_t>(control->getValue()), path) &&
                !path.empty())
                loadDataFromFile(path, previous);
            NorvaModuleSubController::valueChanged(control);
            return;
        }
    }
    // snapPhase changes the control itself, so the base class must be called after it to pass on
    // the snapped value.
    if (tag == kParamPhase && snapPhase(control)) {
        NorvaModuleSubController::valueChanged(control);
        phaseMarkerCountdown_ = 0;
        showPhaseMarker(control->getValueNormalized());
        return;
    }
    if (tag == kParamMode && static_cast<int32_t>(std::lround(control->getValue())) == kModeEnvelope &&
        lfoType_ > kTypePath) {
        // The chaos and sample-and-hold types have no envelope mode: the menu snaps back.
        control->setValue(kModeRetrig);
        control->invalid();
        // Returning here keeps the refused envelope mode from reaching the base class and the
        // default-mode reset below.
        return;
    }
    NorvaModuleSubController::valueChanged(control);
    switch (tag) {
    case kParamMode: {
        const vst3::ParamID id = getParamIdForTag(kParamDefaultMode);
        controller_->beginEdit(id);
        // Marks the mode as chosen by hand: at 0, modeFollowsType leaves it alone, except for
        // envelope mode with a type that has none.
        setParamNormalized(kParamDefaultMode, 0.);
        controller_->endEdit(id);
        break;
    }
    case kParamType:
        modeFollowsType();
        break;
    case kParamPhase:
        phaseMarkerCountdown_ = 0;
        showPhaseMarker(control->getValueNormalized());
        break;
    case kPathIsOpenTag: {
        const bool open = control->getValue() != 0.f;
        // The old state has to be read before performAndAdd, whose perform part overwrites it.
        const bool before = controllerPath().isOpen;
        ControllerContext* context = context_;
        const DSPMessageSender* dsp = sender_;
        const auto lfo = getModuleIndex();
        // The closure looks the path up when it runs and changes its open flag alone, so undo does
        // not bring back old points. The processor is still sent the whole record.
        auto setOpen = [context, dsp, lfo](bool state) {
            LFOPathData& path = context->lfoPaths[static_cast<size_t>(lfo)];
            path.isOpen = state;
            lfo_shapes::sendPath(dsp, lfo, path);
        };
        performAndAdd([setOpen, open] { setOpen(open); }, [setOpen, before] { setOpen(before); });
        break;
    }
    default:
        break;
    }
}

// --- The edit bracket ----------------------------------------------------------------------------

void LFOController::controlBeginEdit(CControl* control)
{
    // Takes the state from before the edit: the shape's data, its selected file and its name.
    // finishShapeEdit compares against the data and builds the undo side from all three, so this
    // must happen before the view changes anything.
    if (display_ && control == display_) {
        curveBackup_ = LFOCurveData();
        display_->getCurveData(curveBackup_);
        oldSelectedPath_ = fileListFor(kTypeCurve)->getSelectedRelativePath();
        oldShapeName_ = shapeName(kTypeCurve);
    } else if (pathDisplay_ && control == pathDisplay_) {
        pathBackup_ = controllerPath();
        oldSelectedPath_ = fileListFor(kTypePath)->getSelectedRelativePath();
        oldShapeName_ = shapeName(kTypePath);
    } else if (control->getTag() == kParamPhase) {
        // The countdown stays at 0 while the phase is being edited, and controlEndEdit starts it
        // with kPhaseMarkerFrames. The marker is shown on the first touch, before any value has
        // changed.
        phaseMarkerCountdown_ = 0;
        vst3::Parameter* phase = parameterForTag(kParamPhase);
        showPhaseMarker(phase ? phase->getNormalized() : 0.);
    }
    NorvaModuleSubController::controlBeginEdit(control);
}

void LFOController::controlEndEdit(CControl* control)
{
    if ((display_ && control == display_) || (pathDisplay_ && control == pathDisplay_))
        finishShapeEdit(control);
    if (control->getTag() == kParamPhase)
        phaseMarkerCountdown_ = kPhaseMarkerFrames;
    NorvaModuleSubController::controlEndEdit(control);
}

// Turns everything done since controlBeginEdit into one undo step. It compares the shape with its
// backup, compares the point assignments with those from before, and joins shape, name,
// assignments and matrix slots into a perform and an undo closure. An edit that changed neither
// the shape nor opened the point modulation adds no step.
void LFOController::finishShapeEdit(CControl* control)
{
    const bool curve = control == display_;
    const int32_t type = curve ? kTypeCurve : kTypePath;
    const int32_t lfo = getModuleIndex();
    const DSPMessageSender* dsp = sender_;
    std::function<void()> performShape;
    std::function<void()> undoShape;
    std::function<void()> performName;
    std::function<void()> undoName;
    bool changed = false;
    if (curve) {
        // Held by shared pointer because std::function copies its captures: copies of the closure
        // then share one record instead of duplicating the curve.
        auto now = std::make_shared<LFOCurveData>();
        display_->getCurveData(*now);
        changed = curveBackup_.differsFrom(*now);
        if (changed) {
            auto before = std::make_shared<const LFOCurveData>(curveBackup_);
            performShape = [dsp, lfo, now] { lfo_shapes::sendCurve(dsp, lfo, *now); };
            undoShape = [dsp, lfo, before] { lfo_shapes::sendCurve(dsp, lfo, *before); };
        }
    } else {
        changed = pathBackup_.differsFrom(controllerPath());
        if (changed) {
            auto now = std::make_shared<const LFOPathData>(controllerPath());
            auto before = std::make_shared<const LFOPathData>(pathBackup_);
            ControllerContext* context = context_;
            // A path also lives in the controller, so undo and redo must write it back there as
            // well as send it. The curve branch above only sends.
            auto apply = [context, dsp, lfo](const LFOPathData& path) {
                context->lfoPaths[static_cast<size_t>(lfo)] = path;
                lfo_shapes::sendPath(dsp, lfo, path);
            };
            performShape = [apply, now] { apply(*now); };
            undoShape = [apply, before] { apply(*before); };
        }
    }
    if (changed) {
        // The edited shape is named before the step is made, so that redo shows that name again.
        MenuData* list = fileListFor(type);
        if (shapeName(type) != editEndName_) {
            shapeName(type) = editEndName_;
            list->clearSelection(false);
        }
        // The selected path is read after the selection may have been cleared, so redo restores
        // the state the edit ended with, not the file it started from. The undo part uses the name
        // and path saved by controlBeginEdit.
        performName = makeNamePart(type, list->getSelectedRelativePath(), shapeName(type));
        undoName = makeNamePart(type, oldSelectedPath_, oldShapeName_);
    }
    // Point modulation can change while the shape stays the same, so an open modulation edit is
    // enough to make a step.
    if (changed || pointModEditOpen_) {
        std::vector<LFOPointModAssignment> removed;
        std::vector<LFOPointModAssignment> added;
        if (pointModEditOpen_) {
            const auto* store = pointMods();
            const std::vector<LFOPointModAssignment> now = ownAssignments();
            // The two loops form a difference of sets. If the old entries were A and B and the
            // present ones are B and C, then A is removed, C is added and B is left out of the
            // step. Without a store, all old entries count as removed.
            for (const auto& entry : oldAssignments_)
                if (!store || !contains(store->entries(), entry))
                    removed.push_back(entry);
            for (const auto& entry : now)
                if (!contains(oldAssignments_, entry))
                    added.push_back(entry);
        }
        auto* store = pointMods();
        INorvaController* controller = controller_;
        // Copied into locals because the closures outlive this edit while the members are reset
        // below. Using a member inside the closures would also tie them to this controller's
        // lifetime.
        const std::vector<int32_t> cleared = clearedBuses_;
        std::function<void()> restoreSlots = modMatrixRestore_;
        auto assignAll = [store](const std::vector<LFOPointModAssignment>& entries) {
            if (store)
                for (const auto& e : entries)
                    store->assign(e.values[0], e.values[1], e.values[2], e.values[3], e.values[4]);
        };
        // Old assignments and bus modulations go first, then the shape is sent, and new
        // assignments follow it, so they are made against the shape they belong to.
        auto perform = [=] {
            if (store && !removed.empty())
                store->removeMatching(removed);
            for (const int32_t bus : cleared)
                removeBusModulations(dsp, controller, bus);
            if (performShape)
                performShape();
            assignAll(added);
            if (performName)
                performName();
        };
        // Mirrors perform with the two lists swapped: added entries are taken out, the former
        // shape is sent, the matrix slots are restored, and the removed entries are assigned again
        // before the name returns.
        auto undo = [=] {
            if (store && !added.empty())
                store->removeMatching(added);
            if (undoShape)
                undoShape();
            if (restoreSlots)
                restoreSlots();
            assignAll(removed);
            if (undoName)
                undoName();
        };
        if (undo_)
            undo_->addLambdaAction(perform, undo);
        clearedBuses_.clear();
    }
    // The step holds its own copies by now, so the modulation state is reset even when nothing
    // changed; otherwise the next edit would be compared with old assignments.
    pointModEditOpen_ = false;
    oldAssignments_.clear();
    modMatrixRestore_ = nullptr;
}

// --- Files ---------------------------------------------------------------------------------------

void LFOController::loadDataFromFile(const std::string& path, const std::string& previousPath)
{
    // Copied into locals so that the undo closures capture these and not this controller. Types
    // other than path and curve load nothing and add no step.
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    ControllerContext* context = context_;
    const int32_t lfo = getModuleIndex();
    const auto index = static_cast<size_t>(lfo);
    if (lfoType_ == kTypePath) {
        auto loadAndSelect = [controller, dsp, context, lfo, index](const std::string& file) {
            lfo_shapes::loadPathFile(controller, dsp, lfo, file);
            context->fileMenus.lfoPaths[index]->selectPath(nullptr, file.c_str(), false, false);
        };
        std::function<void()> undo;
        // Without a previous file the shape exists only as data, so undo keeps a copy, names it
        // "Custom" and clears the selection. With one, undo reads that file again, and so gets
        // whatever it contains at that time.
        if (previousPath.empty()) {
            auto before = std::make_shared<const LFOPathData>(controllerPath());
            undo = [context, dsp, lfo, index, before] {
                context->lfoPaths[index] = *before;
                lfo_shapes::sendPath(dsp, lfo, *before);
                context->lfoPathNames[index] = "Custom";
                context->fileMenus.lfoPaths[index]->clearSelection(false);
            };
        } else {
            undo = [loadAndSelect, previousPath] { loadAndSelect(previousPath); };
        }
        performAndAdd([loadAndSelect, path] { loadAndSelect(path); }, std::move(undo));
    } else if (lfoType_ == kTypeCurve) {
        // A curve that came from no file is taken from the view before the load replaces it, as
        // the source of the undo copy below.
        if (previousPath.empty() && display_) {
            curveBackup_ = LFOCurveData();
            display_->getCurveData(curveBackup_);
        }
        auto loadAndSelect = [controller, context, lfo, index](const std::string& file) {
            controller->loadShape(file.c_str(), "LFO", lfo, 0);
            context->fileMenus.shapes[index]->selectPath(nullptr, file.c_str(), false, false);
        };
        std::function<void()> undo;
        if (previousPath.empty()) {
            auto before = std::make_shared<const LFOCurveData>(curveBackup_);
            undo = [context, dsp, lfo, index, before] {
                lfo_shapes::sendCurve(dsp, lfo, *before);
                context->lfoCurveNames[index] = "Custom";
                context->fileMenus.shapes[index]->clearSelection(false);
            };
        } else {
            undo = [loadAndSelect, previousPath] { loadAndSelect(previousPath); };
        }
        performAndAdd([loadAndSelect, path] { loadAndSelect(path); }, std::move(undo));
    }
}

void LFOController::loadCurveDataFromMidiFile(const std::string& path)
{
    // The file is parsed into a separate curve first, so a failed import shows its alert and
    // leaves the LFO and the undo history as they were.
    auto curve = std::make_shared<LFOCurveData>();
    std::string error;
    if (!curve->loadFromMidiFile(path, error)) {
        // The error text goes through "%s" so that a percent sign in it is not read as a format.
        controller_->alert(kMidiImportErrorTitle, "%s", error.c_str());
        return;
    }
    auto old = std::make_shared<LFOCurveData>();
    // The view's curve is preferred for undo. Without a view the processor's curve is copied, and
    // if that is missing too, undo sends a default curve.
    if (display_)
        display_->getCurveData(*old);
    else if (const LFOCurveData* shown = processorCurve())
        *old = *shown;
    const DSPMessageSender* dsp = sender_;
    const int32_t lfo = getModuleIndex();
    performAndAdd([dsp, lfo, curve] { lfo_shapes::sendCurve(dsp, lfo, *curve); },
                  [dsp, lfo, old] { lfo_shapes::sendCurve(dsp, lfo, *old); });
    displayNeedsRefresh_ = true;
}

bool LFOController::onDrop(CView* view, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    auto* shapeView = dynamic_cast<LFODisplayBase*>(view);
    if (shapeView && source != -1) {
        std::array<bool, kNumBuses> used{};
        getUsedLFOBuses(used, false);
        // Picks the lowest unused bus: with buses 0 and 1 used, the result is 2. If none is free,
        // find returns the end, the index equals kNumBuses and the test below refuses it.
        const auto free = std::find(used.begin(), used.end(), false);
        const auto bus = static_cast<int32_t>(free - used.begin());
        const int32_t point = shapeView->getHoveredIndex();
        const int32_t kind = shapeView->getDropTargetKind();
        if (bus < kNumBuses && point >= 0 && kind != LFODisplayBase::kDropNothing) {
            makeBusAndAssignPoints(bus, source, kind, {point});
            // For sources 6 to 15 the selection moves to this page's LFO, not to the dragged
            // source: LFO index 2 selects source 8 and LFO 2. Other sources go by the drag data.
            if (source >= 6 && source <= 15) {
                setParamPlainValue(kSelectedModSourceTag, getModuleIndex() + 6);
                setParamPlainValue(kSelectedLFOTag, getModuleIndex());
            } else {
                showModSourceTab(data);
            }
        }
        // A dragged modulation source counts as handled even if no bus was free or no point was
        // hit, so it is not tried as a file drop.
        return true;
    }
    if (!display_ || view != display_)
        return NorvaModuleSubController::onDrop(view, data);
    // Only the first dropped file is looked at. A file without a matching extension is declined
    // with false.
    const std::string path = getDropFilePath(data.drag, 0);
    if (!path.empty() && extensionStartsWith(path, "mid")) {
        loadCurveDataFromMidiFile(path);
        return true;
    }
    return false;
}
