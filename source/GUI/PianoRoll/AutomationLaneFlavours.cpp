/*
 * Adapts the shared automation lane controller to two hosts: the clip player, with eight macro
 * lanes, and the arpeggiator, with bipolar flags per slot. In the clip player, the show-macros and
 * focus parameters decide whether eight named lanes, one focused macro or the clip's selected lane
 * is visible. Entering or leaving that view converts the clip's selection between per-macro range
 * flags and the single-lane flag, so the two forms must be kept in step. Changes arrive through
 * valueChanged for controls and onParameterChanged for parameters, and most of them end in the
 * shared base handling.
 */
#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/LaneNames.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vgui;

namespace {

using FlavourLaneKind = ControllerClipBase::LaneKind;
// Base of the macro value parameters, which are spaced 1000 apart: zero-based macro 3 is read at
// 7003000.
constexpr vst3::ParamID kMacroValueParam = 7000000;

// The eight macros occupy lanes 130 to 137, so lane - 130 is a zero-based macro index. Callers
// test this before using that difference to index the macro range flags.
bool isMacroLane(int32_t lane)
{
    return lane >= 130 && lane <= 137;
}

}  // namespace

// --- clip player ----------------------------------------------------------------------------------

ClipPlayerAutomationLaneController::ClipPlayerAutomationLaneController(IController* parent,
                                                                       INorvaController* controller,
                                                                       const UIDescription* description,
                                                                       IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, clipPlayerConfig(controller))
{
    startListening();
    // These roles are optional in a configuration, so a listener is added only where the parameter
    // exists.
    for (const int32_t role : {PianoRollConfig::kRecord, PianoRollConfig::kShowMacroAutomation})
        if (roleParameter(role))
            listenForParamChanges(nullptr, uint32_t(config().paramIds[size_t(role)]), true);
    for (const vst3::ParamID id : {kShowMacrosId, kFocusMacroId})
        if (controller_ && controller_->getParameterObject(id))
            listenForParamChanges(nullptr, id, true);
    // The pointer refers to a clip held by the Norva controller. This object stays registered as
    // its dependent until the destructor runs or the clip announces its own destruction.
    if (auto* norva = norvaController()) {
        recordingClip_ = &norva->recordingClip();
        recordingClip_->addDependent(this);
    }
}

// Both pointers are nulled when their target goes away first, so only registrations that still
// exist are undone here.
ClipPlayerAutomationLaneController::~ClipPlayerAutomationLaneController()
{
    if (pianoRollContainer_)
        pianoRollContainer_->unregisterViewListener(this);
    if (recordingClip_)
        recordingClip_->removeDependent(this);
}

CView* ClipPlayerAutomationLaneController::verifyView(CView* view, const UIAttributes& attributes,
                                                      const UIDescription* description)
{
    auto* result = AutomationLaneController::verifyView(view, attributes, description);
    if (auto* menu = dynamic_cast<COptionMenu*>(view);
        menu && menu->getTag() == int32_t(kFocusMacroId) && registerView(view, focusMenu_)) {
        fillFocusMenu();
        applyMacroLaneViews();
    }
    // Each lane view that arrives gets the current record and macro state applied at once. A lane
    // outside the named macro lanes is the single lane and takes the focused macro's number, so
    // focus 2 gives lane 132.
    if (auto* lane = dynamic_cast<AutomationLane*>(view)) {
        applyRecordSwitch();
        const auto& named = getMacroLanes();
        if (const int32_t macro = focusedMacro();
            macro >= 0 && std::find(named.begin(), named.end(), lane) == named.end()) {
            lane->laneId = 130 + macro;
            lane->setDirty();
        }
        applyMacroLaneViews();
    }
    return result;
}

void ClipPlayerAutomationLaneController::fillFocusMenu()
{
    if (!focusMenu_)
        return;
    // Emptying the menu first lets it be refilled without duplicate entries.
    focusMenu_->removeAllEntry();
    focusMenu_->addEntry("All Macros");
    for (int32_t lane = 130; lane <= 137; ++lane)
        focusMenu_->addEntry(automationLaneName(lane));
    // Entry n is the parameter's plain value n: the menu's range follows the parameter's nine
    // steps, one more than its last entry.
    if (auto* parameter = controller_ ? controller_->getParameterObject(kFocusMacroId) : nullptr)
        focusMenu_->setMax(float(std::max(parameter->getInfo().stepCount, focusMenu_->getNbEntries() - 1)));
    // focusedMacro() returns -1 for no focus, so adding one selects entry 0, "All Macros", while
    // macro 0 selects entry 1.
    focusMenu_->setValue(float(focusedMacro() + 1));
    focusMenu_->invalid();
}

// Resolves three states. With macros hidden, the named lanes disappear and the selected lane
// returns; with macros shown and no focus, all the named lanes appear; with a focus, the single
// lane stands in for them. Views are touched only where visibility differs, except in the focused
// case.
void ClipPlayerAutomationLaneController::applyMacroLaneViews()
{
    const auto& named = getMacroLanes();
    const bool shown = macroLanesShown();
    const int32_t focus = focusedMacro();
    // Focusing a macro means something only while the macro lanes are shown.
    if (focusMenu_ && focusMenu_->isVisible() != shown) {
        focusMenu_->setVisible(shown);
        focusMenu_->invalid();
    }
    for (auto* lane : named)
        if (lane->isVisible() != (shown && focus < 0)) {
            lane->setVisible(shown && focus < 0);
            lane->invalid();
        }
    auto* clip = getCurrentClip();
    // With the macro lanes shown and nothing focused, the visibility loop above has already done
    // the work, so no lane is reapplied.
    if (!shown || focus < 0) {
        // The single lane shows the clip's selected lane again.
        if (clip && !shown)
            applySelectedLane(*clip, true);
        return;
    }
    // A focused macro is edited in the single lane.
    for (auto* lane : getAutomationLanes())
        if (std::find(named.begin(), named.end(), lane) == named.end()) {
            lane->laneId = 130 + focus;
            lane->setVisible(true);
            lane->invalid();
        }
    // The attribute and expression lanes give way to the single lane, which now shows the macro.
    if (auto* attribute = getAttributeLane())
        attribute->setVisible(false);
    if (auto* expression = getExpressionLane())
        expression->setVisible(false);
    if (auto* ruler = getRuler())
        ruler->invalid();
}

void ClipPlayerAutomationLaneController::viewAttached(CView* view)
{
    AutomationLaneController::viewAttached(view);
    // The tab strip's parent can be looked up only once the strip is attached. The test on
    // pianoRollContainer_ keeps a second attachment from registering the listener twice.
    if (view != static_cast<CView*>(getTabStrip()) || pianoRollContainer_)
        return;
    if (CView* parent = view->getParentView()) {
        pianoRollContainer_ = parent;
        parent->registerViewListener(this);
    }
}

void ClipPlayerAutomationLaneController::viewSizeChanged(CView* view, const CRect& oldSize)
{
    // Replays the lane height parameter with its present value, as though it had just changed, so
    // the height is handled again for the resized container.
    if (view && view == pianoRollContainer_)
        if (auto* height = roleParameter(PianoRollConfig::kAutomationLaneHeight))
            onParameterChanged(config().paramIds[PianoRollConfig::kAutomationLaneHeight],
                               height->getNormalized(), height);
    AutomationLaneController::viewSizeChanged(view, oldSize);
}

void ClipPlayerAutomationLaneController::onViewWillDelete(CView* view)
{
    // Dropping the pointer here keeps the destructor from unregistering on a view that no longer
    // exists.
    if (view && view == pianoRollContainer_) {
        view->unregisterViewListener(this);
        pianoRollContainer_ = nullptr;
    }
    AutomationLaneController::onViewWillDelete(view);
}

// Plain value 0 means all macros and gives -1, as does a missing parameter. Values 1 to 8 become 0
// to 7: plain 3 returns 2, which is lane 132.
int32_t ClipPlayerAutomationLaneController::focusedMacro()
{
    auto* parameter = controller_ ? controller_->getParameterObject(kFocusMacroId) : nullptr;
    if (!parameter)
        return -1;
    // Rounding rather than truncating keeps a plain value such as 2.9999 from landing on the macro
    // below.
    const int32_t focus = int32_t(std::lround(parameter->toPlain(parameter->getNormalized())));
    return focus >= 1 && focus <= 8 ? focus - 1 : -1;
}

// Readies a clip's selection for the macro view. Note, pitch and expression selections are
// dropped, and what remains is expressed through the per-macro range flags.
void ClipPlayerAutomationLaneController::prepareMacroAutomationView(ControllerClipBase& clip)
{
    using C = ControllerClipBase;
    clip.clearNoteSelection(false);
    clip.clearPitchExpressionSelection();
    clip.clearExpressionLaneSelection();
    clip_time_selection::setRangeFlag(clip, C::kRangeNotes, false);
    const int32_t focus = focusedMacro();
    const Lane selected = clip.selectedLane;
    // A time selection on a macro lane carries over to that macro's own flag, unless a different
    // macro is focused. Lane 133 sets flag 3 when the focus is 3 or there is none. This reads the
    // lane's inclusion before the single-lane flag is cleared below.
    if (selected.kind == FlavourLaneKind::Automation && isMacroLane(selected.index) &&
        clip.timeSelectionIncludesLane) {
        if (focus < 0 || focus == selected.index - 130)
            clip_time_selection::setRangeFlag(clip, C::kRangeFirstMacroLane + selected.index - 130, true);
    }
    clip_time_selection::setRangeFlag(clip, C::kRangeAutomationLane, false);
    if (clip.timeSelectionActive) {
        clip.clearAutomationEventSelection();
        const auto& flags = clip.macroLaneRangeFlags;
        // With no macro flag set, the time selection would cover none of the macro lanes, so the
        // range is reset and observers are told.
        if (std::none_of(flags.begin(), flags.end(), [](bool flag) { return flag; })) {
            clip.timeSelection = TimeRange{-1.0, -1.0};
            clip_time_selection::setRangeFlag(clip, C::kRangeLaneArea, false);
            clip.changed(C::kTimeSelectionChanged);
        }
        return;
    }
    // Without a time selection, selected events survive only on a lane that will be visible: with
    // focus 2 that is lane 132 alone, without focus any of 130 to 137.
    const int32_t current = clip.selectedAutomationLane;
    if ((focus >= 0 && current != 130 + focus) || (focus < 0 && !isMacroLane(current)))
        clip.clearAutomationEventSelection();
    clip.clearTimeSelection();
}

// Switches the current clip's selection into or out of the macro view. Without a current clip
// neither direction does anything, so no row view is saved or restored.
void ClipPlayerAutomationLaneController::showMacroAutomation(bool on)
{
    using C = ControllerClipBase;
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    auto midiClip = [](ControllerClipBase* c) { return dynamic_cast<ControllerMidiClip*>(c); };
    if (on) {
        prepareMacroAutomationView(*clip);
        // The row offset and height of each MIDI clip are saved before zoomToFit, which can change
        // them. Entries that are not MIDI clips fail the cast and are skipped.
        for (auto* each : config().clips)
            if (auto* midi = midiClip(each))
                midi->savedRowView = {midi->gridYOffset, midi->gridHeight};
        auto* editor = dynamic_cast<NorvaEditor*>(getParentController());
        if (auto* grid = editor ? dynamic_cast<INoteGridController*>(
                                      editor->findOrMakeSubController("ClipPlayerNoteGridController"))
                                : nullptr)
            grid->zoomToFit(false, true);
        return;
    }
    // Reverses the conversion made on entry: if the selected macro lane is in the range, its flag
    // becomes the single-lane flag; otherwise the time selection goes. The macro flags are cleared
    // only afterwards, because the test reads one of them.
    if (clip->timeSelectionActive) {
        const Lane selected = clip->selectedLane;
        if (selected.kind == FlavourLaneKind::Automation && isMacroLane(selected.index) &&
            clip->macroLaneRangeFlags[size_t(selected.index - 130)])
            clip_time_selection::setRangeFlag(*clip, C::kRangeAutomationLane, true);
        else
            clip->clearTimeSelection();
        for (int32_t i = 0; i < 8; ++i)
            clip_time_selection::setRangeFlag(*clip, C::kRangeFirstMacroLane + i, false);
    } else if (!(!clip->selectedAutomationPoints.empty() &&
                 clip->selectedLane.kind == FlavourLaneKind::Automation &&
                 clip->selectedAutomationLane == clip->selectedLane.index)) {
        // Reached with no active time selection, unless automation points are selected on the very
        // lane the clip has selected; in that case the selection is left alone.
        clip->selectAutomationLane(kNumAutomationDests);
    }
    rebuildLaneTabs();
    for (auto* each : config().clips)
        if (auto* midi = midiClip(each);
            midi && midi->savedRowView[0] >= 0.0 && midi->savedRowView[1] >= 0.0) {
            // savedRowView holds the offset at index 0 and the height at index 1. A negative value
            // in either marks a view that cannot be restored, which the condition above skips.
            midi->setGridHeight(midi->savedRowView[1]);
            midi->setGridYOffset(midi->savedRowView[0]);
        }
}

// Takes a zero-based macro and narrows the clip's selection to it. The range check also protects
// the flag lookup at the end.
void ClipPlayerAutomationLaneController::focusMacro(int32_t macro)
{
    using C = ControllerClipBase;
    auto* clip = getCurrentClip();
    if (!clip || macro < 0 || macro > 7)
        return;
    // Selected events are kept when they already belong to this macro: lane 133 matches macro 3.
    if (macro != clip->selectedAutomationLane - 130)
        clip->clearAutomationEventSelection();
    for (int32_t i = 0; i < 8; ++i)
        if (i != macro)
            clip_time_selection::setRangeFlag(*clip, C::kRangeFirstMacroLane + i, false);
    // The time selection stays only if it is active and includes the focused macro; the other
    // macros' flags have just been cleared.
    if (!(clip->timeSelectionActive && clip->macroLaneRangeFlags[size_t(macro)]))
        clip->clearTimeSelection();
}

void ClipPlayerAutomationLaneController::valueChanged(CControl* control)
{
    const int32_t tag = control ? control->getTag() : -1;
    const int32_t showTag = config().paramIds[PianoRollConfig::kShowMacroAutomation];
    // Runs before the base class handles the control, so the selection and row views are dealt
    // with first. The kNoParam test keeps a configuration without this role from matching a
    // control's tag.
    if (control && showTag != PianoRollConfig::kNoParam && tag == showTag)
        showMacroAutomation(control->getValueNormalized() == 1.f);
    AutomationLaneController::valueChanged(control);
    if (control && tag == int32_t(kFocusMacroId))
        if (auto* parameter = controller_ ? controller_->getParameterObject(kFocusMacroId) : nullptr) {
            // Converts the control's own value, so the result does not depend on the parameter
            // having been updated yet. Choosing "All Macros" gives 0 and leaves the selection as
            // it is.
            const int32_t focus = int32_t(std::lround(parameter->toPlain(control->getValueNormalized())));
            if (focus >= 1)
                focusMacro(focus - 1);
        }
}

void ClipPlayerAutomationLaneController::onOptionMenuPrePopup(COptionMenu* menu)
{
    AutomationLaneController::onOptionMenuPrePopup(menu);
    // Other menus pass through here too; only the add-lane menu is extended.
    if (!menu || menu != static_cast<COptionMenu*>(getAddLaneMenu()))
        return;
    if (auto* macros = addLaneSubmenu(menu, "Macro")) {
        std::array<bool, 8> inUse{};
        for (int32_t i = 0; i < 8; ++i)
            inUse[size_t(i)] = isModSourceInUse(i);
        // Capturing is offered only when at least one macro is in use as a modulation source.
        if (std::any_of(inUse.begin(), inUse.end(), [](bool used) { return used; })) {
            macros->addSeparator();
            // The item runs after this method has returned, so inUse is captured by copy. The clip
            // is looked up when the item is chosen and may differ from the one current when the
            // menu opened.
            macros->addEntry(new LambdaMenuItem("Capture Current Macro Values", [this, inUse] {
                auto* clip = getCurrentClip();
                if (!clip || !controller_)
                    return;
                // A macro whose parameter is missing contributes 0.0. The inUse mask goes along
                // with the values, so the clip can tell which macros were in use.
                std::array<double, 8> values{};
                for (int32_t i = 0; i < 8; ++i)
                    values[size_t(i)] =
                        controller_->getParameterObject(kMacroValueParam + vst3::ParamID(1000 * i))
                            ? controller_->getParamNormalized(kMacroValueParam + vst3::ParamID(1000 * i))
                            : 0.0;
                clip->captureMacroValues(inUse, values, undoManager());
            }));
        }
    }
    if (auto* midi = addLaneSubmenu(menu, "MIDI")) {
        addLaneEntry(midi, automationLaneName(128), {FlavourLaneKind::Automation, 128});
        for (int32_t n = 0; n < 128; ++n)
            addLaneEntry(midi, midiControllerName(n), {FlavourLaneKind::Automation, n});
    }
    auto global = makeOwned<VellOptionMenu>(1024);
    for (const int32_t lane : {138, 139, 140})
        addLaneEntry(global, automationLaneName(lane), {FlavourLaneKind::Automation, lane});
    menu->addEntry(global, "Global");
}

// Also called as lanes are created, so a lane built while recording is on starts with the right
// state. Only lanes whose flag differs are redrawn.
void ClipPlayerAutomationLaneController::applyRecordSwitch()
{
    const bool on = roleValue(PianoRollConfig::kRecord) == 1.0;
    for (auto* lane : getAutomationLanes())
        if (lane->showRecording != on) {
            lane->showRecording = on;
            lane->invalid();
        }
}

void ClipPlayerAutomationLaneController::onParameterChanged(int32_t tag, double normalized,
                                                            vst3::Parameter* parameter)
{
    if (tag == config().paramIds[PianoRollConfig::kRecord])
        applyRecordSwitch();
    if (tag == config().paramIds[PianoRollConfig::kShowMacroAutomation] || tag == int32_t(kFocusMacroId))
        applyMacroLaneViews();
    // Switching clips in the macro view bypasses the direct base class's handler and calls
    // NorvaSubController instead. Binding the clip and rebuilding the tabs therefore have to
    // happen here.
    if (tag == config().paramIds[PianoRollConfig::kSelectedClip] && macroLanesShown()) {
        // The eight macro lanes stay: the new clip's selection is readied for them instead.
        if (auto* clip = getCurrentClip())
            prepareMacroAutomationView(*clip);
        bindClip(getCurrentClip());
        rebuildLaneTabs();
        NorvaSubController::onParameterChanged(tag, normalized, parameter);
        return;
    }
    // Outside the macro view the per-macro flags have no role, so the clip now current has them
    // cleared before the shared handling runs.
    if (tag == config().paramIds[PianoRollConfig::kSelectedClip])
        if (auto* clip = getCurrentClip())
            for (int32_t i = 0; i < 8; ++i)
                clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeFirstMacroLane + i, false);
    AutomationLaneController::onParameterChanged(tag, normalized, parameter);
}

void ClipPlayerAutomationLaneController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    if (recordingClip_ && changedUnknown == static_cast<vst3::FUnknown*>(recordingClip_)) {
        // Unregistering and nulling the pointer here stops the destructor from using a clip that
        // is gone.
        if (message == vst3::IDependent::kWillDestroy) {
            recordingClip_->removeDependent(this);
            recordingClip_ = nullptr;
            return;
        }
        if (message == ControllerClipBase::kLanesChanged)
            rebuildLaneTabs();
        // Any message from the recording clip other than its destruction leads to a redraw; a lane
        // change rebuilds the tabs first.
        redrawLanes(false, true, true);
        return;
    }
    AutomationLaneController::update(changedUnknown, message);
}

// --- arpeggiator ----------------------------------------------------------------------------------

ArpAutomationLaneController::ArpAutomationLaneController(IController* parent, INorvaController* controller,
                                                         const UIDescription* description,
                                                         IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, arpConfig(controller))
{
    startListening();
    // Each slot has its own set of bipolar flags, so the listeners cover every slot and flag whose
    // parameter exists, not just the current slot.
    for (int32_t slot = 0; slot < PianoRollConfig::kNumClips; ++slot)
        for (int32_t n = kFirstBipolarMacroFlag; n <= kLastBipolarMacroFlag; ++n)
            if (controller_ && controller_->getParameterObject(slotParamId(slot, n)))
                listenForParamChanges(nullptr, slotParamId(slot, n), true);
}

void ArpAutomationLaneController::onParameterChanged(int32_t tag, double normalized,
                                                     vst3::Parameter* parameter)
{
    // Splits a slot parameter's tag into slot and number: 113002000 + n gives slot 2 and number n.
    // Smaller tags give a negative offset, which the check below rejects.
    const int32_t offset = tag - 113000000;
    const int32_t slot = offset / 1000;
    const int32_t n = offset % 1000;
    if (offset >= 0 && slot < PianoRollConfig::kNumClips && n >= kFirstBipolarMacroFlag &&
        n <= kLastBipolarMacroFlag) {
        // A flag from any slot triggers the redraw, whether or not that slot is current, and the
        // change still goes on to the base class.
        redrawLanes(false, true, false);
        if (auto* ruler = getRuler())
            ruler->invalid();
    }
    AutomationLaneController::onParameterChanged(tag, normalized, parameter);
}

// Converts a normalized value to the number displayed. Attribute 0 spans 0 to 200, so 0.5 reads
// 100. Attribute 3 rounds up to whole steps, so 0.3 gives 2 and only 0 stays 0. An out-of-range
// attribute selects the nearest valid case.
double ArpAutomationLaneController::getAttributeDisplayValue(int32_t attribute, double value)
{
    switch (std::clamp(attribute, 0, kNumNoteAttributes - 1)) {
    case 0:
        return 200.0 * value;
    case 3:
        return std::ceil(4.0 * value);
    case 5:
        // Maps 0 to 1 onto -12 to 12 and cuts toward zero: 0.3 gives -4.8, shown as -4.
        return std::trunc(24.0 * value - 12.0);
    case 7:
        return AutomationLaneController::getAttributeDisplayValue(attribute, value);
    default:
        return 100.0 * value;
    }
}

std::string ArpAutomationLaneController::getLaneName(const Lane& lane)
{
    if (lane.kind == ControllerClipBase::LaneKind::Attribute && lane.index == 3)
        return "Oct Rand";
    return AutomationLaneController::getLaneName(lane);
}

std::string ArpAutomationLaneController::valueText(const Lane& lane, double value)
{
    if (lane.kind == ControllerClipBase::LaneKind::Attribute && lane.index == 0) {
        // NaN and infinite values become 0 before the conversion to an integer, which could not
        // represent them. The clamp limits the text to 0% to 200%; 0.756 reads "151%".
        const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
        return std::to_string(int32_t(std::round(200.0 * v))) + "%";
    }
    return AutomationLaneController::valueText(lane, value);
}

COptionMenu* ArpAutomationLaneController::createContextMenu(CView* view, const CPoint& where,
                                                            const CButtonState& buttons)
{
    COptionMenu* menu = AutomationLaneController::createContextMenu(view, where, buttons);
    // If the lane controller supplies no menu, the more general one is used, so the bipolar item
    // still has somewhere to go.
    if (!menu)
        menu = NorvaSubController::createContextMenu(view, where, buttons);
    auto* tab = dynamic_cast<AutomationLaneTab*>(view);
    if (!menu || !tab || tab->lane.kind != FlavourLaneKind::Automation)
        return menu;
    const int32_t lane = tab->lane.index;
    // Only lane 1 and the macro lanes have a bipolar flag; other automation tabs keep the menu
    // unchanged.
    if (lane != 1 && !isMacroLane(lane))
        return menu;
    const int32_t slot = getCurrentSlot();
    // Macro flags must stay consecutive and in lane order, because lane 132 is mapped to the first
    // macro flag plus 2.
    const int32_t flag = lane == 1 ? kModWheelBipolarFlag : kFirstBipolarMacroFlag + lane - 130;
    // The slot is checked before an ID is built from it; outside the valid range the tag is -1.
    const int32_t tag =
        slot >= 0 && slot < PianoRollConfig::kNumClips ? int32_t(slotParamId(slot, flag)) : -1;
    addToggleMenuItem(menu, "Bipolar", tag, -1, nullptr);
    return menu;
}

void ArpAutomationLaneController::onOptionMenuPrePopup(COptionMenu* menu)
{
    AutomationLaneController::onOptionMenuPrePopup(menu);
    if (!menu || menu != static_cast<COptionMenu*>(getAddLaneMenu()))
        return;
    // Mod Wheel, MIDI controller 1, is the only controller lane added here, unlike the clip
    // player's full list.
    if (auto* midi = addLaneSubmenu(menu, "MIDI"))
        addLaneEntry(midi, "Mod Wheel", {FlavourLaneKind::Automation, 1});
}
