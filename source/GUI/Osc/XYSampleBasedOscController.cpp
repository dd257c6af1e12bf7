/*
 * Connects a sample display's X|Y cursor to two parameters: a fixed one for X and one chosen by an
 * assignment parameter for Y. A cursor drag runs through begin, value changes and end; in between,
 * manual mode is held on and a preview note may sound. In the other direction, parameter changes
 * refresh the cursor's visibility and position, and the animation shows the modulation ranges of
 * both axes. The context menu and drops assign modulation sources to the same two parameters, with
 * X available only in manual mode. Events that don't concern the cursor go to the base class.
 */
#include "source/GUI/Osc/XYSampleBasedOscController.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vgui;

namespace xy_sample_page {

// Slots run from 0 to 4, both included.
constexpr int32_t kMaxSlot = 4;
constexpr vst3::ParamID kPositionBase = 1000016;
constexpr vst3::ParamID kManualModeBase = 101000054;
constexpr vst3::ParamID kModAmountBase = 6000000;
constexpr vst3::ParamID kModOutBase = 6000001;
constexpr vst3::ParamID kModBipolarBase = 106000004;
constexpr int32_t kModSlots = 64;

vst3::ParamID slotId(vst3::ParamID base, int32_t slot)
{
    // Slots lie 1000 ids apart: slot 2 turns base 1000016 into 1002016. A slot out of range gives
    // kNoParamID, which later code tests before using the id.
    return slot >= 0 && slot <= kMaxSlot ? base + static_cast<vst3::ParamID>(slot) * 1000 : kNoParamID;
}

}  // namespace xy_sample_page

namespace xy_page = xy_sample_page;

XYSampleBasedOscControllerBase::XYSampleBasedOscControllerBase(
    IController* parent, INorvaController* controller, OscTypeId type, const char* moduleType, int32_t slot,
    const UIDescription* description, IRunLoopService* runLoop, const WarpMenuTable& table,
    int32_t yAxisAssignmentTag, int32_t showXYTag, int32_t numYAxisAssignments)
    : SampleBasedOscControllerBase(parent, controller, type, moduleType, slot, description, runLoop, table),
      xParamId_(xy_page::slotId(xy_page::kPositionBase, slot)),
      manualPositionParamId_(xy_page::slotId(xy_page::kManualModeBase, slot)),
      yAxisAssignmentTag_(yAxisAssignmentTag), showXYTag_(showXYTag),
      numYAxisAssignments_(numYAxisAssignments)
{
    // These two are absolute parameter ids and are registered with true; the two below are tags of
    // the type block and are registered with false.
    for (vst3::ParamID id : {xParamId_, manualPositionParamId_})
        if (id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
    listenForParamChanges(nullptr, static_cast<uint32_t>(yAxisAssignmentTag_), false);
    listenForParamChanges(nullptr, static_cast<uint32_t>(showXYTag_), false);
}

XYSampleBasedOscControllerBase::~XYSampleBasedOscControllerBase()
{
    if (dragging_)
        endDrag();
}

double XYSampleBasedOscControllerBase::plainOf(vst3::ParamID id) const
{
    // A missing parameter reads as 0, which callers can't tell from a real 0.
    vst3::Parameter* parameter = id == kNoParamID ? nullptr : controller_->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

bool XYSampleBasedOscControllerBase::isManualModeOn() const
{
    return manualPositionParamId_ != kNoParamID && controller_->getParameterObject(manualPositionParamId_) &&
           plainOf(manualPositionParamId_) == 1.0;
}

bool XYSampleBasedOscControllerBase::isSlicingUnavailable() const
{
    // In manual mode the position is set by hand, and the display's slice mode is forced to 0 to
    // match.
    return isManualModeOn();
}

vst3::ParamID XYSampleBasedOscControllerBase::getYAxisParamId() const
{
    // The cast is there only to call parameterForTag from a const method; nothing is changed. The
    // id is looked up afresh on each call, since the assignment can change at any time, and a
    // missing parameter counts as assignment 0.
    auto* self = const_cast<XYSampleBasedOscControllerBase*>(this);
    vst3::Parameter* parameter = self->parameterForTag(yAxisAssignmentTag_);
    const double plain = parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
    return getYAxisParamIdForAssignment(static_cast<int32_t>(plain));
}

void XYSampleBasedOscControllerBase::bindXYDisplay(XYSampleDisplay* view)
{
    bindDisplay(view);
    // If the base class did not take this view as its display, there is nothing further to set up.
    if (view != getSampleDisplay())
        return;
    view->canAssignBothAxes = [this](int32_t source) { return isXYModSource(source); };
    // Replays the current manual mode as if it had just changed, so that a new display gets its
    // markers and slice mode without waiting for an edit.
    if (vst3::Parameter* manual = controller_->getParameterObject(manualPositionParamId_))
        onParameterChanged(static_cast<int32_t>(manualPositionParamId_), manual->getNormalized(), manual);
    refreshCursorState();
    refreshCursorPosition();
}

// --- The cursor's values -------------------------------------------------------------------------

void XYSampleBasedOscControllerBase::valueChanged(CControl* control)
{
    // Only changes made while the cursor is being dragged are meant for the axes; the display's
    // other changes go to the base class.
    XYSampleDisplay* display = getXYDisplay();
    if (!display || control != display || !display->isCursorDragging()) {
        SampleBasedOscControllerBase::valueChanged(control);
        return;
    }
    // Applying X rewrites the cursor from the parameters: read both first.
    const double x = display->getCursorX();
    const double y = display->getCursorY();
    setParamNormalized(static_cast<int32_t>(xParamId_), x);
    if (const vst3::ParamID yId = getYAxisParamId(); yId != kNoParamID)
        setParamNormalized(static_cast<int32_t>(yId), y);
}

void XYSampleBasedOscControllerBase::setManualMode(double value)
{
    if (manualPositionParamId_ == kNoParamID)
        return;
    // The change is wrapped in its own begin and end, so the host sees a complete edit separate
    // from the edits of the two axes. The handler may be null, in which case the value is still
    // set.
    vst3::IComponentHandler* handler = controller_->getComponentHandler();
    if (handler)
        handler->beginEdit(manualPositionParamId_);
    setParamNormalized(static_cast<int32_t>(manualPositionParamId_), value);
    if (handler)
        handler->endEdit(manualPositionParamId_);
}

void XYSampleBasedOscControllerBase::controlBeginEdit(CControl* control)
{
    XYSampleDisplay* display = getXYDisplay();
    if (!display || control != display || !display->isCursorDragging()) {
        SampleBasedOscControllerBase::controlBeginEdit(control);
        return;
    }
    // From here until endDrag the edits are open, so every way out of a drag has to pass through
    // endDrag.
    dragging_ = true;
    // The preview note is started only when nothing sounds, so that a drag during playing adds no
    // extra note. The flag makes endDrag release just the note started here.
    previewNoteStarted_ = !voicesSounding(controller_->getDSPSharedData());
    if (previewNoteStarted_ && sender_)
        sender_->sendNoteFromGUI(kPreviewNote, -1, kPreviewVelocity, kPreviewDestination);
    // The earlier state is remembered so that endDrag switches manual mode off only if the drag
    // switched it on.
    manualModeWasOn_ = isManualModeOn();
    if (!manualModeWasOn_)
        setManualMode(1.0);
    controller_->beginEdit(xParamId_);
    if (const vst3::ParamID yId = getYAxisParamId(); yId != kNoParamID)
        controller_->beginEdit(yId);
}

void XYSampleBasedOscControllerBase::controlEndEdit(CControl* control)
{
    XYSampleDisplay* display = getXYDisplay();
    // Testing dragging_ as well keeps an end without a matching begin from closing edits that were
    // never opened.
    if (!display || control != display || !display->isCursorDragging() || !dragging_) {
        SampleBasedOscControllerBase::controlEndEdit(control);
        return;
    }
    endDrag();
}

void XYSampleBasedOscControllerBase::endDrag()
{
    // Cleared first, so that the other callers, which test this flag, cannot end the same drag
    // twice.
    dragging_ = false;
    if (!manualModeWasOn_)
        setManualMode(0.0);
    controller_->endEdit(xParamId_);
    if (const vst3::ParamID yId = getYAxisParamId(); yId != kNoParamID)
        controller_->endEdit(yId);
    // Here the note stands in the second argument with -1 in the first, the reverse of the call
    // that started it.
    if (previewNoteStarted_ && sender_)
        sender_->sendNoteFromGUI(-1, kPreviewNote, 0.0f, kPreviewDestination);
    previewNoteStarted_ = false;
}

// Ending the drag here also restores manual mode and closes the axis edits, for which no
// controlEndEdit would arrive once the view is gone.
void XYSampleBasedOscControllerBase::onViewWillDelete(CView* view)
{
    // A preview note must not outlive the view that started it.
    if (dragging_ && view == getSampleDisplay())
        endDrag();
    SampleBasedOscControllerBase::onViewWillDelete(view);
}

// --- Parameters into the view --------------------------------------------------------------------

void XYSampleBasedOscControllerBase::refreshCursorState()
{
    XYSampleDisplay* display = getXYDisplay();
    if (!display)
        return;
    const bool manual = isManualModeOn();
    const bool yAssigned = getYAxisParamId() != kNoParamID;
    auto* self = this;
    vst3::Parameter* show = self->parameterForTag(showXYTag_);
    // Manual mode shows the cursor even when the show parameter is off. The Y axis additionally
    // needs an assigned parameter.
    const bool visible = (show && show->toPlain(show->getNormalized()) == 1.0) || manual;
    display->setAxesEnabled(visible, visible && yAssigned);
    // The drop boxes follow the rules that onDrop applies: X needs manual mode, Y needs an
    // assignment.
    display->setBoxesOffered(manual, yAssigned);
}

void XYSampleBasedOscControllerBase::refreshCursorPosition()
{
    XYSampleDisplay* display = getXYDisplay();
    if (!display)
        return;
    const double x = normalizedOf(xParamId_);
    const vst3::ParamID yId = getYAxisParamId();
    // Without a Y parameter the cursor rests at mid-height.
    const double y = yId == kNoParamID ? 0.5 : normalizedOf(yId);
    display->setCursor(x, y);
}

void XYSampleBasedOscControllerBase::onParameterChanged(int32_t tag, double normalized,
                                                        vst3::Parameter* parameter)
{
    // The parameter's own id takes precedence because the tag may be a plain parameter id, as in
    // the call from bindXYDisplay; the tag is translated only when no parameter is passed.
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    XYSampleDisplay* display = getXYDisplay();
    if (display && id == manualPositionParamId_ && id != kNoParamID) {
        display->setMarkersVisible(normalized < 0.5);
        const double slicing = plainOf(ids().sliceMode);
        // Outside manual mode the plain value is rounded to the nearest whole mode and limited to
        // 0 to 2; 1.0 plus 0.5 truncates to 1.
        display->setSliceMode(isManualModeOn() ? 0 : std::clamp(static_cast<int32_t>(slicing + 0.5), 0, 2));
    }
    SampleBasedOscControllerBase::onParameterChanged(tag, normalized, parameter);
    // The display is fetched again instead of reusing the pointer read before the base class ran.
    if (!getXYDisplay())
        return;
    refreshCursorState();
    const vst3::ParamID yId = getYAxisParamId();
    // Only switching the cursor on calls for a new position; switching it off just hides it
    // through refreshCursorState.
    const bool showChanged = id == getParamIdForTag(showXYTag_) && normalized >= 0.5;
    if (id == getParamIdForTag(yAxisAssignmentTag_) || id == xParamId_ || (yId != kNoParamID && id == yId) ||
        showChanged)
        refreshCursorPosition();
}

// --- Modulation ranges ---------------------------------------------------------------------------

void XYSampleBasedOscControllerBase::animate()
{
    XYSampleDisplay* display = getXYDisplay();
    if (display && voicesSounding(controller_->getDSPSharedData())) {
        // Index 0 is X and index 1 is Y, here and in the ranges below.
        const std::array<vst3::ParamID, 2> axes{xParamId_, getYAxisParamId()};
        std::array<XYSampleDisplay::AxisModulation, 2> ranges;
        for (size_t a = 0; a < 2; ++a) {
            if (axes[a] == kNoParamID) {
                // An unassigned axis gets an empty range in the middle, matching the 0.5 used for
                // the cursor.
                ranges[a] = {0.5, 0.5, 0.5};
                continue;
            }
            const double value = normalizedOf(axes[a]);
            // The range starts with no width at the unmodulated value and is widened by the slots
            // below; the third value is where modulation has moved the parameter now.
            ranges[a] = {value, value, controller_->getModulatedParamValue(axes[a], false)};
        }
        for (int32_t i = 0; i < xy_page::kModSlots; ++i) {
            const vst3::ParamID destination = controller_->getModSlotDestinationID(i);
            if (destination == kNoParamID)
                continue;
            const auto slot = static_cast<vst3::ParamID>(i) * 1000;
            for (size_t a = 0; a < 2; ++a) {
                if (axes[a] == kNoParamID || destination != axes[a])
                    continue;
                // The amount maps from 0..1 to -1..1 and is scaled by the slot's output. Amount
                // 0.75 and output 0.8 give d = 0.5 * 0.8 = 0.4. With a value of 0.4, a bipolar
                // slot spans 0.2 to 0.6 and a unipolar one 0.4 to 0.8. Several slots on one axis
                // add up, and the sums are passed on without being limited to 0..1.
                const double d = (2.0 * normalizedOf(xy_page::kModAmountBase + slot) - 1.0) *
                                 normalizedOf(xy_page::kModOutBase + slot);
                vst3::Parameter* bipolar = controller_->getParameterObject(xy_page::kModBipolarBase + slot);
                if (bipolar && bipolar->toPlain(bipolar->getNormalized()) != 0.0) {
                    ranges[a].low -= d / 2.0;
                    ranges[a].high += d / 2.0;
                } else if (d < 0.0) {
                    ranges[a].low += d;
                } else {
                    ranges[a].high += d;
                }
            }
        }
        display->setModulation(ranges[0].low, ranges[0].high, ranges[0].current, ranges[1].low,
                               ranges[1].high, ranges[1].current);
    }
    SampleBasedOscControllerBase::animate();
}

// --- Menu ----------------------------------------------------------------------------------------

std::set<int32_t> XYSampleBasedOscControllerBase::sourcesAimedAt(vst3::ParamID id) const
{
    // A set, because several slots can route the same source to this parameter while the menu
    // needs it once. Slots with a negative source are left out.
    std::set<int32_t> sources;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (int32_t slot : slotsOf(-1, id))
        if (const int32_t source = modSlotRouting(shared, slot).main; source >= 0)
            sources.insert(source);
    return sources;
}

void XYSampleBasedOscControllerBase::addAxisMenu(COptionMenu* menu, const char* axis, vst3::ParamID id)
{
    const std::set<int32_t> ticked = sourcesAimedAt(id);
    auto sub = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
    // The callback holds its own copy of the ticked set, so choosing a source removes or adds it
    // according to the state when the menu was built.
    createModSourceMenu(sub, id, ticked, {}, {}, [this, id, ticked](int32_t source) {
        if (ticked.count(source) != 0)
            removeModulators(source, id);
        else
            assignModSourceToTag(source, id);
    });
    menu->addEntry(sub, std::string("Modulate ") + axis + ":");
}

COptionMenu* XYSampleBasedOscControllerBase::createContextMenu(CView* view, const CPoint& where,
                                                               const CButtonState& buttons)
{
    COptionMenu* menu = SampleBasedOscControllerBase::createContextMenu(view, where, buttons);
    // A null menu, or one for another view, is handed back as the base class made it.
    if (!menu || !getXYDisplay() || view != getSampleDisplay())
        return menu;
    menu->addSeparator();
    const bool manual = isManualModeOn();
    // The toggle is left out in manual mode, where the cursor is shown regardless of it.
    if (!manual)
        addToggleMenuItem(menu, "Show X|Y Control", showXYTag_, -1, nullptr);
    vst3::Parameter* show = parameterForTag(showXYTag_);
    // With the cursor hidden, the axis entries would have nothing to act on, so the menu ends
    // here.
    if (!manual && !(show && show->toPlain(show->getNormalized()) == 1.0))
        return menu;
    auto axisMenu = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
    const double current = getParamPlainValue(yAxisAssignmentTag_);
    const int32_t tag = yAxisAssignmentTag_;
    for (int32_t i = 0; i < numYAxisAssignments_; ++i) {
        const vst3::ParamID id = getYAxisParamIdForAssignment(i);
        std::string title = "None";
        if (id != kNoParamID) {
            const std::string full = getParamTitle(static_cast<int32_t>(id));
            // Drops the first two characters of the parameter's title. A title of two characters
            // or fewer becomes empty, which also keeps substr within its range.
            title = full.size() > 2 ? full.substr(2) : std::string();
        }
        // The tag and index are captured by value, since the item runs after this loop has ended.
        auto* item = new LambdaMenuItem(title, [this, tag, i] { setParamPlainValue(tag, i); });
        item->setChecked(current == i);
        axisMenu->addEntry(item);
    }
    menu->addEntry(axisMenu, "Y Axis");
    // X can be modulated from here only in manual mode, whereas Y needs just an assigned
    // parameter.
    if (manual)
        addAxisMenu(menu, "X", xParamId_);
    if (const vst3::ParamID yId = getYAxisParamId(); yId != kNoParamID)
        addAxisMenu(menu, "Y", yId);
    return menu;
}

// --- Drops ---------------------------------------------------------------------------------------

bool XYSampleBasedOscControllerBase::onDrop(CView* view, DragEventData data)
{
    XYSampleDisplay* display = getXYDisplay();
    const int32_t zone = display && view == display ? display->getHoveredDropBox() : 0;
    // A drop outside the boxes, or on another view, is left to the base class.
    if (zone == XYSampleDisplay::kBoxNone)
        return SampleBasedOscControllerBase::onDrop(view, data);
    const int32_t source = getDraggedModSource(data.drag);
    const bool manual = isManualModeOn();
    const vst3::ParamID yId = getYAxisParamId();
    if (zone == XYSampleDisplay::kBoxX && manual) {
        assignModSourceToTag(source, xParamId_);
    } else if (zone == XYSampleDisplay::kBoxY && yId != kNoParamID) {
        assignModSourceToTag(source, yId);
    } else if (zone == XYSampleDisplay::kBoxXY) {
        // The group turns the two assignments into a single undo step.
        if (undo_)
            undo_->beginUndoGroup();
        // The dragged source may be either output of an X|Y pair. A Y output is first moved back
        // by kYOutputOffset to its X partner, so both cases assign the same pair: the main output
        // to X and the one kYOutputOffset higher to Y.
        const int32_t main = source < kFirstYOutput ? source : source - kYOutputOffset;
        if (manual)
            assignModSourceToTag(main, xParamId_);
        if (yId != kNoParamID)
            assignModSourceToTag(main + kYOutputOffset, yId);
        if (undo_)
            undo_->endUndoGroup();
    }
    showModSourceTab(data);
    // A drop on a box counts as handled even if its axis was unavailable and nothing was assigned.
    return true;
}
