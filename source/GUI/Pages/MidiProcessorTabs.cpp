/*
 * Keeps each tab button and the editor's layout parameters in step in both directions: a click
 * writes the page or area parameters, and a change to those parameters writes the tab's own
 * parameter back. The base class holds what the two tabs share, and each subclass feeds it a
 * module name, parameter ids and an activity counter through the constructor. The counter is
 * polled on each animation tick to drive the meter. Layout values are written as editor
 * parameters, while the trigger octave is changed as a proper host edit. The subclasses do their
 * own work first and then pass the event to the base class.
 */
#include "source/GUI/Pages/MidiProcessorTabs.h"

#include "source/Controller/ControllerContext.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/MidiActivityMeter.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr vst3::ParamID kSelectedClipID = 408000000;
constexpr vst3::ParamID kShowClipPlayerID = 408000003;
constexpr vst3::ParamID kClipTriggerOctaveID = 110000005;
constexpr vst3::ParamID kActiveArpClipID = 112000015;
constexpr vst3::ParamID kShowArpID = 400000001;
constexpr vst3::ParamID kArpTriggerOctaveID = 112000017;
// Plain values of the page parameter; 0 is the page that both tabs return to when switched off.
constexpr int32_t kClipPlayerPage = 2;
constexpr int32_t kArpPage = 3;

}  // namespace

MidiProcessorTabController::MidiProcessorTabController(IController* parent, INorvaController* controller,
                                                       const UIDescription* description,
                                                       IRunLoopService* runLoop, const char* moduleName,
                                                       vst3::ParamID watchedId, vst3::ParamID tabTag,
                                                       vst3::ParamID triggerOctaveId,
                                                       ActivityCounter activity)
    : NorvaSubController(parent, controller, description, runLoop), moduleName_(moduleName), tabTag_(tabTag),
      triggerOctaveId_(triggerOctaveId), activity_(std::move(activity))
{
    listenForParamChanges(nullptr, watchedId, true);
}

int32_t MidiProcessorTabController::plainOf(vst3::ParamID id)
{
    return page_params::roundedPlainOf(controller_, id);
}

bool MidiProcessorTabController::hasParam(vst3::ParamID id)
{
    return controller_->getParameterObject(id) != nullptr;
}

void MidiProcessorTabController::setUIPlain(vst3::ParamID id, double plain)
{
    page_params::setEditorPlain(controller_, id, plain);
}

bool MidiProcessorTabController::isTabButton(CView* view) const
{
    // Both the class and the tag must match, so other buttons under this controller are left to
    // the default handling. A null view fails the cast and gives false.
    auto* button = dynamic_cast<VellOnOffButton*>(view);
    return button && static_cast<vst3::ParamID>(button->getTag()) == tabTag_;
}

std::string MidiProcessorTabController::triggerOctaveName(int32_t octave)
{
    // The lowest value stands for no trigger octave: -3 gives "Off", while -2 gives "-2".
    return octave <= kLowestTriggerOctave ? std::string("Off") : std::to_string(octave);
}

// Looks at the arpeggiator's layout only; the clip player's tab compares the page value itself.
// Page 3 is enough on its own. Otherwise page and main area must both be 0 and the lower page must
// be 1, so page 0, area 0, lower page 1 gives true, and the same with area 2 gives false.
bool MidiProcessorTabController::isProcessorActive()
{
    if (plainOf(layout::kPageID) == kArpPage)
        return true;
    // A layout without this parameter, or without the main area, is not ruled out by it. The lower
    // page, in contrast, must exist for the result to be true.
    if (hasParam(layout::kPageID) && plainOf(layout::kPageID) != 0)
        return false;
    if (hasParam(layout::kMainAreaID) && plainOf(layout::kMainAreaID) != 0)
        return false;
    return hasParam(layout::kLowerPageID) && plainOf(layout::kLowerPageID) == 1;
}

CView* MidiProcessorTabController::verifyView(CView* view, const UIAttributes& attributes,
                                              const UIDescription* description)
{
    if (isTabButton(view))
        view->setViewFlag(kViewFlagNoDefaultReset, true);
    registerView(view, activityMeter_);
    return NorvaSubController::verifyView(view, attributes, description);
}

void MidiProcessorTabController::animate()
{
    // Two things can be missing: the counter function itself, or the data it looks up. In either
    // case the meter keeps its last level.
    const int32_t* counter = activity_ ? activity_() : nullptr;
    if (activityMeter_ && counter)
        activityMeter_->setLevel(*counter);
    NorvaSubController::animate();
}

COptionMenu* MidiProcessorTabController::createContextMenu(CView* view, const CPoint& where,
                                                           const CButtonState& buttons)
{
    if (!isTabButton(view))
        return NorvaSubController::createContextMenu(view, where, buttons);
    auto* menu = new VellOptionMenu(vgui::kCheckStyle);
    INorvaController* controller = controller_;
    const char* module = moduleName_;
    // Taken when the menu is built, so the tick and the new state sent by the entry come from the
    // same reading.
    const bool locked = controller->isModuleLocked(module, 0);
    page_params::addLambdaItem(
        menu, "Lock Module",
        [controller, module, locked] { controller->setModuleLock(module, 0, !locked, true, true); }, true,
        locked);
    // Without this parameter the menu offers just the lock, and the octave submenu is left out.
    vst3::Parameter* octave = controller->getParameterObject(triggerOctaveId_);
    if (octave) {
        const vst3::ParamID id = triggerOctaveId_;
        const int32_t current = plainOf(id);
        auto octaves = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        // Both ends are included, giving twelve entries from "Off" (-3) to "8".
        for (int32_t value = kLowestTriggerOctave; value <= kHighestTriggerOctave; ++value)
            page_params::addLambdaItem(
                octaves.get(), triggerOctaveName(value),
                [controller, id, octave, value] {
                    // Begin and end bracket the change so that the host sees one complete gesture,
                    // which it needs for recording automation.
                    controller->beginEdit(id);
                    // The host works with normalized values from 0 to 1, so the octave number has
                    // to be converted by the parameter first.
                    controller->setParamAndPerformEdit(id, octave->toNormalized(value));
                    controller->endEdit(id);
                },
                true, value == current);
        menu->addEntry(octaves.get(), "MIDI Input Trigger Octave");
    }
    return menu;
}

// --- The clip player's tab ---------------------------------------------------------------------

ClipPlayerTabController::ClipPlayerTabController(IController* parent, INorvaController* controller,
                                                 const UIDescription* description, IRunLoopService* runLoop)
    : MidiProcessorTabController(parent, controller, description, runLoop, "ClipPlayer", kSelectedClipID,
                                 kShowClipPlayerID, kClipTriggerOctaveID, [controller] {
                                     // Looked up anew on each call, so shared data that appears or
                                     // goes away later is followed. Null tells animate() to leave
                                     // the meter alone.
                                     const NorvaDSPSharedData* shared = controller->getDSPSharedData();
                                     return shared ? shared->clipNoteCount : nullptr;
                                 })
{
    // The base class listens for the selected clip only. The page is needed as well, so that the
    // tab goes dark when something other than this button changes the page.
    listenForParamChanges(nullptr, layout::kPageID, true);
}

void ClipPlayerTabController::valueChanged(CControl* control)
{
    // Switching on opens page 2, and switching off returns to page 0.
    if (isTabButton(control))
        setUIPlain(layout::kPageID, control->getValue() != 0.f ? kClipPlayerPage : 0);
    MidiProcessorTabController::valueChanged(control);
}

void ClipPlayerTabController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Uses the value delivered with the event. Rounding comes before the comparison, so a
    // conversion result such as 1.9999 still counts as page 2.
    if (parameter && parameter->getInfo().id == layout::kPageID)
        setUIPlain(tabTag_, std::lround(parameter->toPlain(normalized)) == kClipPlayerPage ? 1 : 0);
    MidiProcessorTabController::onParameterChanged(tag, normalized, parameter);
}

// --- The arpeggiator's tab ---------------------------------------------------------------------

ArpTabController::ArpTabController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : MidiProcessorTabController(parent, controller, description, runLoop, "Arp", kActiveArpClipID,
                                 kShowArpID, kArpTriggerOctaveID, [this, controller]() -> const int32_t* {
                                     // The notes the arpeggiator holds, as its last report gave them.
                                     const auto& notes = controller->getControllerContext().arpHeldNotes;
                                     // Negative entries mark empty places: {60, 64, -1, -1} counts
                                     // as 2. The result goes into a member because the meter is
                                     // handed a pointer, which must stay valid after the lambda
                                     // returns. The base constructor merely stores the lambda, as
                                     // heldNotes_ is not yet initialized at that point.
                                     heldNotes_ = static_cast<int32_t>(std::count_if(
                                         notes.begin(), notes.end(), [](int32_t n) { return n >= 0; }));
                                     return &heldNotes_;
                                 })
{
    // Added to the active clip that the base class watches, because the arpeggiator's visibility
    // depends on several layout parameters and not on the page alone.
    for (vst3::ParamID id :
         {layout::kPageID, layout::kMainAreaID, layout::kUpperPageID, layout::kLowerPageID})
        listenForParamChanges(nullptr, id, true);
}

void ArpTabController::valueChanged(CControl* control)
{
    if (isTabButton(control)) {
        const bool on = control->getValue() != 0.f;
        // Done for both directions, so the preset browser is closed whether the tab is switched on
        // or off.
        setUIPlain(layout::kShowPresetBrowserID, 0);
        int32_t area = 0;
        if (on) {
            // The arpeggiator shows only with main area 0, so an expanded top panel has to give
            // way.
            setUIPlain(layout::kExpandedTopPanelID, 0);
        } else {
            // Switching off brings back an expanded panel. Upper page 2 with its panel expanded
            // gives area 1, upper page 3 gives area 2, and a panel that is not expanded gives area
            // 0. For other upper pages the expanded-panel parameter is left as it is.
            const int32_t upper = plainOf(layout::kUpperPageID);
            if (upper == 2 || upper == 3) {
                const bool expanded =
                    plainOf(upper == 2 ? layout::kFXExpandedID : layout::kMatrixExpandedID) != 0;
                setUIPlain(layout::kExpandedTopPanelID, expanded ? 1 : 0);
                area = expanded ? (upper == 2 ? 1 : 2) : 0;
            }
        }
        setUIPlain(layout::kMainAreaID, area);
        setUIPlain(layout::kLowerPageID, on ? 1 : 0);
        // Written after the area and the lower page, so those already hold their final values when
        // page 0 takes effect. It is 0 in both directions because this button shows the small
        // arpeggiator and not page 3.
        setUIPlain(layout::kPageID, 0);
    }
    MidiProcessorTabController::valueChanged(control);
}

void ArpTabController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // An event without a parameter gets an id that matches none of the layout ids, so it passes
    // straight to the base class.
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    // The state is worked out from all the layout parameters together, since one changed value
    // alone cannot tell whether the arpeggiator is visible.
    if (id == layout::kMainAreaID || id == layout::kPageID || id == layout::kLowerPageID)
        setUIPlain(tabTag_, isProcessorActive() ? 1 : 0);
    MidiProcessorTabController::onParameterChanged(tag, normalized, parameter);
}
