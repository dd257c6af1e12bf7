// The oscillator page itself: its type and type pages, the routing buttons, the views it keeps,
// the parameters it edits and follows, its messages and titles.
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Osc/OscController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/GranularOscController.h"
#include "source/GUI/Osc/MultiSampleOscController.h"
#include "source/GUI/Osc/NoiseOscController.h"
#include "source/GUI/Osc/OscSlots.h"
#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Osc/SampleOscController.h"
#include "source/GUI/Osc/SpectralOscController.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/UnisonOverview.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellFader.h"

#include <algorithm>
#include <cstring>

using namespace vgui;

namespace {

using osc_slots::kNoiseIndex;
using osc_slots::kNumMainTypes;
using osc_slots::kOscillatorModule;
using osc_slots::kSubIndex;
// Module indexes 0 to 6 have routing parameters; for others routingParamId returns kNoParamID, and
// the code that uses it has to accept that.
constexpr int32_t kNumRoutingSlots = 7;

// The type pages by name: slot, module type name.
struct TypePageName
{
    // Compared with the name createSubController is asked for, so both spellings must agree
    // exactly.
    const char* name;
    OscTypeId type;
};
constexpr TypePageName kTypePages[] = {
    {"WTOscController", kOsc_WT},
    {"MultiSampleOscController", kOsc_MultiSample},
    {"SampleOscController", kOsc_Sample},
    {"GranularOscController", kOsc_Granular},
    {"SpectralOscController", kOsc_Spectral},
    {"NoiseOscController", kOsc_Noise},
    {"SubOscController", kOsc_Sub},
};

using page_params::normalizedOf;

}  // namespace

OscController::OscController(IController* parent, INorvaController* controller,
                             const UIDescription* description, IRunLoopService* runLoop, int32_t index)
    : NorvaModuleSubController(parent, controller, kOscillatorModule, index, description, runLoop),
      runLoop_(runLoop)
{
    // The last argument tells the two kinds of number apart: false for tags that are resolved for
    // this module, true for complete parameter ids such as the selected filter and the routing
    // ids.
    for (int32_t tag : {kFilter1OnTag, kFilter2OnTag, kDirectOutTag})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    listenForParamChanges(nullptr, kSelectedFilterID, true);
    listenForParamChanges(nullptr, kParamEnable, false);
    // Unison, scan and start/end parameters are followed for the main oscillators only.
    if (index < ControllerContext::kNumMainOscillators)
        for (int32_t tag :
             {int32_t(kParamUnison), int32_t(kParamDetune), int32_t(kParamDetuneWid), kOpenUnisonSettingsTag,
              int32_t(kParamPitchMode), int32_t(kParamStart), int32_t(kParamEnd),
              int32_t(kParamManualPositionMode), int32_t(kParamScanBPMDivide)})
            listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    // Parameter 0 is the balance between the filters and 3 the destination. Together they decide
    // the three routing buttons, so a change of either must be heard.
    for (int32_t n : {0, 3})
        if (const vst3::ParamID id = routingParamId(n); id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
    // Brings the buttons in line at once, since no change message need arrive before the page is
    // shown.
    updateRoutingButtons();
}

// A view can outlive this controller, and one still registered would call a listener that no
// longer exists.
OscController::~OscController()
{
    for (CView* view : eventViews_)
        view->unregisterViewEventListener(this);
}

// --- Type ----------------------------------------------------------------------------------------

int32_t OscController::getOscType()
{
    // The noise and sub slots have a fixed type, so the type parameter is not consulted for them.
    if (getModuleIndex() == kNoiseIndex)
        return kOsc_Noise;
    if (getModuleIndex() == kSubIndex)
        return kOsc_Sub;
    const double plain = getParamPlainValue(kParamType);
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // values, and never reaches the integer cast.
    if (!(plain > 0.0))
        return 0;
    return std::clamp(static_cast<int32_t>(plain + 0.5), 0, kNumOscTypes - 1);
}

void OscController::setOscType(int32_t type)
{
    const int32_t current = getOscType();
    vst3::Parameter* typeParam = parameterForTag(kParamType);
    // Choosing the type already in use would leave an empty undo step. The upper bound is
    // kNumMainTypes, so the fixed types of the other slots cannot be set here.
    if (type == current || type < 0 || type >= kNumMainTypes || !typeParam)
        return;
    const vst3::ParamID typeId = getParamIdForTag(kParamType);
    const vst3::ParamID unisonId = getParamIdForTag(kParamUnison);
    // Read before the change because the undo restores the unison count along with the type. The
    // forward step passes null and writes the type alone.
    const double unison = getParamPlainValue(kParamUnison);
    // "Scan Key Track" keeps its value: a granular slot scans as the sound says, whichever way the
    // slot became granular (the editor, host automation, a stored sound).
    INorvaController* controller = controller_;
    auto set = [this, controller, typeId, unisonId](int32_t newType, const double* unisonPlain) {
        // Both edits are open before either value is written and close in reverse order, so the
        // two writes form one nested gesture for the host.
        controller->beginEdit(typeId);
        controller->beginEdit(unisonId);
        setParamPlainValue(kParamType, newType);
        if (unisonPlain)
            setParamPlainValue(kParamUnison, *unisonPlain);
        controller->endEdit(unisonId);
        controller->endEdit(typeId);
    };
    performAsOneStep(
        undo_, [set, type] { set(type, nullptr); }, [set, current, unison] { set(current, &unison); });
}

// Null has two meanings here, a type out of range and a page not created yet, so callers must test
// the result.
OscTypeController* OscController::getTypePage(int32_t type) const
{
    return type >= 0 && type < kNumOscTypes ? typePages_[static_cast<size_t>(type)].get() : nullptr;
}

// Pages are made on the first request and kept in typePages_; a later request for the same name
// gets the same object. Names outside the table are passed to the parent controller.
IController* OscController::createSubController(std::string_view name, const UIDescription* description)
{
    for (const TypePageName& page : kTypePages) {
        if (name != page.name)
            continue;
        auto& slot = typePages_[static_cast<size_t>(page.type)];
        // adopt takes over the reference the new object starts with, so typePages_ holds exactly
        // one until the addRef below.
        if (!slot && page.type == kOsc_Sub)
            slot = vst3::IPtr<OscTypeController>::adopt(new SubOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Sample)
            slot = vst3::IPtr<OscTypeController>::adopt(new SampleOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Noise)
            slot = vst3::IPtr<OscTypeController>::adopt(new NoiseOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        // From here on the slot index matters: these four pages are built for slots 0 to 2 only.
        // Elsewhere the entry stays null and the request ends with null, without asking the
        // parent.
        if (!slot && page.type == kOsc_WT && getModuleIndex() < 3)
            slot = vst3::IPtr<OscTypeController>::adopt(new WTOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Spectral && getModuleIndex() < 3)
            slot = vst3::IPtr<OscTypeController>::adopt(new SpectralOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Granular && getModuleIndex() < 3)
            slot = vst3::IPtr<OscTypeController>::adopt(new GranularOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_MultiSample && getModuleIndex() < 3)
            slot = vst3::IPtr<OscTypeController>::adopt(new MultiSampleOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        // The other type pages are not built yet.
        if (!slot)
            return nullptr;
        slot->addRef();  // the view that names the page holds it too
        return slot.get();
    }
    auto* parent = getParentController();
    return parent ? parent->createSubController(name, description) : nullptr;
}

// --- Routing -------------------------------------------------------------------------------------

vst3::ParamID OscController::routingParamId(int32_t n) const
{
    // Two id ranges are in use, chosen by n. Module 2 gives 9002000 for n = 0 and 109002003 for n
    // = 3.
    const int32_t index = getModuleIndex();
    if (index < 0 || index >= kNumRoutingSlots)
        return kNoParamID;
    return n < 3 ? static_cast<vst3::ParamID>(9000000 + 1000 * index + n)
                 : static_cast<vst3::ParamID>(109000000 + 1000 * index + n);
}

// A slot without the parameter reads as destination 0.
double OscController::getRoutingDest()
{
    vst3::Parameter* parameter = controller_->getParameterObject(routingParamId(3));
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

// At 0 only filter 1 is fed, at 1 only filter 2, and anything between feeds both, as
// updateRoutingButtons reads it.
double OscController::getFilterBalance()
{
    return normalizedOf(controller_, routingParamId(0));
}

// Expects the caller to have opened the edit for this parameter, as pressFilterButton and
// pressDirectOut do.
void OscController::setRoutingParam(int32_t n, double normalized)
{
    const vst3::ParamID id = routingParamId(n);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    if (!parameter)
        return;
    // The host is told the value the parameter holds after the set, which need not equal the one
    // asked for. If the controller does not report success, no edit is sent and the page's own
    // handler runs directly instead.
    if (controller_->setParamNormalized(id, normalized) == vst3::kResultOk)
        controller_->performEdit(id, parameter->getNormalized());
    else
        onParameterChanged(static_cast<int32_t>(id), normalized, parameter);
}

void OscController::setRoutingDest(double plain)
{
    if (vst3::Parameter* parameter = controller_->getParameterObject(routingParamId(3)))
        setRoutingParam(3, parameter->toNormalized(plain));
}

// The buttons hold no routing of their own; they are derived from destination and balance.
// Destination filter with balance 0.5 lights both filter buttons, balance 0 only the first, and a
// direct destination lights only direct out. With the master as destination all three are off.
void OscController::updateRoutingButtons()
{
    const auto destination = static_cast<int32_t>(getRoutingDest());
    const double balance = getFilterBalance();
    const std::pair<int32_t, bool> states[] = {
        {kFilter1OnTag, destination == kRoutingDestFilter && balance < 1.0},
        {kFilter2OnTag, destination == kRoutingDestFilter && balance > 0.0},
        {kDirectOutTag, destination == kRoutingDestDirect},
    };
    for (const auto& [tag, on] : states) {
        const vst3::ParamID id = getParamIdForTag(tag);
        // Only a differing state is written, which spares needless change notices, and it is
        // written without performEdit because the routing parameters carry the real edit.
        if (controller_->getParameterObject(id) && controller_->getParamNormalized(id) != (on ? 1.0 : 0.0))
            controller_->setParamNormalized(id, on ? 1.0 : 0.0);
    }
}

void OscController::pressFilterButton(int32_t tag, float value)
{
    // The balance at which the pressed filter is the only one fed: 0 for filter 1, 1 for filter 2.
    const double g = tag == kFilter2OnTag ? 1.0 : 0.0;
    // Balance and destination are read before the edits, so every decision below rests on the
    // routing as it was when the button was pressed.
    const double balance = getFilterBalance();
    const auto destination = static_cast<int32_t>(getRoutingDest());
    const vst3::ParamID destinationId = routingParamId(3);
    const vst3::ParamID balanceId = routingParamId(0);
    controller_->beginEdit(destinationId);
    controller_->beginEdit(balanceId);
    if (value != 0.f) {
        // Coming from another destination, only the pressed filter is switched in, by moving the
        // balance to its own end.
        if (destination != kRoutingDestFilter) {
            setRoutingDest(kRoutingDestFilter);
            setRoutingParam(0, g);
        } else {
            // The other filter stays in. Adding filter 2 at balance 0 gives max(0, 0.5) = 0.5, so
            // both sound; at 0.8 both already do and the balance is left as it is.
            setRoutingParam(0, g != 0.0 ? std::max(balance, 0.5) : std::min(balance, 0.5));
        }
        controller_->setParamNormalized(getParamIdForTag(kDirectOutTag), 0.0);
    } else if (destination == kRoutingDestFilter) {
        // If the balance is not at this filter's end, the other filter is fed too and keeps
        // everything: switching filter 1 off at 0.5 moves the balance to 1. If this filter was
        // alone, the sound goes back to the last destination that was not the filters.
        if (balance != g)
            setRoutingParam(0, 1.0 - g);
        else
            setRoutingDest(previousRoutingDest_);
    }
    controller_->endEdit(balanceId);
    controller_->endEdit(destinationId);
    // The button that was clicked may hold a state the routing does not bear out, so all three are
    // derived afresh.
    updateRoutingButtons();
}

// Switching direct out off leads to the master output, not back to the filters, whatever the
// destination was before.
void OscController::pressDirectOut(float value)
{
    const vst3::ParamID destinationId = routingParamId(3);
    controller_->beginEdit(destinationId);
    setRoutingDest(value != 0.f ? kRoutingDestDirect : kRoutingDestMaster);
    controller_->endEdit(destinationId);
    for (int32_t tag : {kFilter1OnTag, kFilter2OnTag})
        controller_->setParamNormalized(getParamIdForTag(tag), 0.0);
    updateRoutingButtons();
}

// --- Views ---------------------------------------------------------------------------------------

void OscController::applyEnableToOverlay()
{
    if (!disabledOverlay_)
        return;
    vst3::Parameter* enable = parameterForTag(kParamEnable);
    // A missing enable parameter counts as disabled, so the overlay then covers the page.
    disabledOverlay_->setVisible(!enable || enable->getNormalized() == 0.0);
}

// Called for each view as it is built, in an order this code must not rely on. Each branch
// therefore stores its view and applies the current state straight away, and the base has the
// final word on what is returned.
CView* OscController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    // The oscillator container has no tag to go by and is recognised by its exact height; changing
    // that height in the layout without kContainerHeight would lose the container and its drop
    // target.
    if (auto* container = view ? view->asViewContainer() : nullptr;
        container && container->getViewSize().getHeight() == kContainerHeight) {
        oscContainer_ = container;
        // The drop target already present is handed to the new one rather than dropped.
        container->setDropTarget(
            makeOwned<OscViewContainerDropTarget>(container, this, container->getDropTarget()));
    }
    // Two kinds of view carry the enable tag. The one registerView accepts becomes the overlay;
    // the others fall through to the next branch, where their events are followed.
    if (tag == kParamEnable && registerView(view, disabledOverlay_)) {
        applyEnableToOverlay();
        view->setDropTarget(makeOwned<DelegatingDropTarget>(this, view));
    } else if (tag == kParamEnable) {
        view->registerViewEventListener(this);
        eventViews_.push_back(view);
        if (getModuleIndex() < ControllerContext::kNumMainOscillators)
            view->setDropTarget(makeOwned<DelegatingDropTarget>(this, view));
    } else if (tag == kParamVolume && dynamic_cast<VellFader*>(view)) {
        CRect area = view->getViewSize();
        // Makes the fader easier to grab by 4 units on either side; the drawn size does not
        // change.
        area.left -= 4.;
        area.right += 4.;
        view->setMouseableArea(area);
    } else if (tag == kParamReverse && dynamic_cast<VellOnOffButton*>(view)) {
        view->setDropTarget(makeOwned<ModSourceDropTarget>(dynamic_cast<VellControlBase*>(view)));
    } else if (tag == kParamLoopStart && registerView(view, loopStartControl_)) {
        // The starting value comes from kParamStart, the same parameter from which
        // onParameterChanged keeps supplying this control.
        loopStartControl_->setValue(
            static_cast<float>(normalizedOf(controller_, getParamIdForTag(kParamStart))));
    } else if (tag == kParamLoopEnd && registerView(view, loopEndControl_)) {
        loopEndControl_->setValue(static_cast<float>(normalizedOf(controller_, getParamIdForTag(kParamEnd))));
    } else if (tag == kParamLoopMode && registerView(view, loopModeMenu_)) {
        fillLoopModeMenu(loopModeMenu_);
    }
    if (attributes.getAttributeValue("custom-view-name") &&
        *attributes.getAttributeValue("custom-view-name") == "UnisonSettings" &&
        registerView(view, unisonSettings_))
        onParameterChanged(kOpenUnisonSettingsTag,
                           normalizedOf(controller_, getParamIdForTag(kOpenUnisonSettingsTag)),
                           parameterForTag(kOpenUnisonSettingsTag));
    if (tag == kOpenUnisonSettingsTag && control)
        control->setViewFlag(kViewFlagNoDefaultReset, true);
    // One button serves both filters: its tag follows the selected filter, so a click arrives in
    // valueChanged as the right one.
    if ((tag == kFilter1OnTag || tag == kFilter2OnTag) && registerView(view, filterRouteButton_))
        filterRouteButton_->setTag(normalizedOf(controller_, kSelectedFilterID) != 0.0 ? kFilter2OnTag
                                                                                       : kFilter1OnTag);
    if (registerView(view, unisonOverview_)) {
        view->registerViewEventListener(this);
        eventViews_.push_back(view);
        // Hidden until an edit of unison, detune or detune width begins.
        unisonOverview_->setVisible(false);
    }
    // The detune modes are a stepped parameter, which the base does not list by itself.
    if (auto* menu = dynamic_cast<COptionMenu*>(view); menu && tag == kParamDetuneMode)
        addOptionMenuEntries(menu);
    if (tag == kParamPitchSource && registerView(view, pitchSourceMenu_))
        onParameterChanged(kParamPitchSource, normalizedOf(controller_, getParamIdForTag(kParamPitchSource)),
                           parameterForTag(kParamPitchSource));
    // The knobs and captions depend on each other's visibility, so the whole group is worked out
    // again whenever one more of them appears; updateScanControls skips those not there yet.
    if (tag == kParamScanRate && registerView(view, scanRateKnob_))
        updateScanControls();
    if (tag == kParamScanBPMRate && registerView(view, scanBPMRateKnob_))
        updateScanControls();
    if (tag == kParamPosition && registerView(view, positionControl_))
        updateScanControls();
    const std::string& label = getViewLabel(attributes);
    if ((label == "PositionCaption" && registerView(view, positionCaption_)) ||
        (label == "ScanCaption" && registerView(view, scanCaption_)))
        updateScanControls();
    // The type menu names the current type from the start, not only once it was opened.
    if (auto* typeMenu = dynamic_cast<VellOptionMenu*>(view); typeMenu && tag == kParamType)
        onOptionMenuPrePopup(typeMenu);
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void OscController::onViewWillDelete(CView* view)
{
    // When the settings panel goes away its open parameter must go back as well, or the button
    // would still read as open.
    if (view == unisonSettings_)
        resetParamToDefault(kOpenUnisonSettingsTag);
    // Taking the view off the list here keeps the destructor from touching a deleted view.
    const auto found = std::find(eventViews_.begin(), eventViews_.end(), view);
    if (found != eventViews_.end()) {
        view->unregisterViewEventListener(this);
        eventViews_.erase(found);
    }
    if (view == oscContainer_)
        oscContainer_ = nullptr;
}

// Voice count and mode are taken as set, while detune and blend include modulation. The view is
// redrawn only if one of the four differs from what it last showed.
void OscController::updateUnisonOverview()
{
    if (!unisonOverview_)
        return;
    const auto voices = static_cast<int32_t>(getParamPlainValue(kParamUnison));
    const auto mode = static_cast<int32_t>(getParamPlainValue(kParamDetuneMode));
    const auto detune = static_cast<float>(getModulatedValue(kParamDetune));
    const auto blend = static_cast<float>(getModulatedValue(kParamDetuneWid));
    if (unisonOverview_->voiceCount != voices || unisonOverview_->detuneMode != mode ||
        unisonOverview_->detune != detune || unisonOverview_->blend != blend) {
        unisonOverview_->voiceCount = voices;
        unisonOverview_->detuneMode = mode;
        unisonOverview_->detune = detune;
        unisonOverview_->blend = blend;
        unisonOverview_->invalid();
    }
}

bool OscController::isSampleKind()
{
    const int32_t type = getOscType();
    return type == kOsc_Sample || type == kOsc_Granular || type == kOsc_Spectral;
}

// The types that have a manual position mode. The plain sample type is a sample kind without being
// one of these.
bool OscController::isManualKind()
{
    const int32_t type = getOscType();
    return type == kOsc_Granular || type == kOsc_Spectral;
}

void OscController::updateScanControls()
{
    // The manual flag counts only for types that support it, so a value left over from another
    // type cannot hide the rate knobs.
    const bool manual = isManualKind() && getParamPlainValue(kParamManualPositionMode) != 0.0;
    vst3::Parameter* divide = parameterForTag(kParamScanBPMDivide);
    const double divideValue = divide ? divide->toPlain(divide->getNormalized()) : 0.0;
    // Manual mode hides both rate knobs. Otherwise divide 0, or no divide parameter, shows the
    // free rate, divide 1 shows the tempo rate, and any other divide shows neither.
    if (scanRateKnob_)
        scanRateKnob_->setVisible(!manual && !(divide && divideValue != 0.0));
    if (scanBPMRateKnob_)
        scanBPMRateKnob_->setVisible(!manual && divide && divideValue == 1.0);
    // For the other types the visibility of the position control is left untouched.
    if (positionControl_ && isManualKind()) {
        vst3::Parameter* mode = parameterForTag(kParamManualPositionMode);
        positionControl_->setVisible(mode && mode->toPlain(mode->getNormalized()) == 1.0);
    }
    // A caption shows while a knob it names does.
    if (positionCaption_)
        positionCaption_->setVisible(!positionControl_ || positionControl_->isVisible());
    // Comes last because it asks the knobs for the visibility set above. A rate knob that has not
    // been built yet counts as showing, so the caption is not hidden too early.
    if (scanCaption_)
        scanCaption_->setVisible((!scanRateKnob_ || scanRateKnob_->isVisible()) ||
                                 (scanBPMRateKnob_ && scanBPMRateKnob_->isVisible()));
}

// --- Edits ---------------------------------------------------------------------------------------

void OscController::setPlainWithEdit(int32_t tag, double plain)
{
    // The begin and end calls bracket the write so that the host receives one complete gesture,
    // even though no control is being dragged.
    const vst3::ParamID id = getParamIdForTag(tag);
    controller_->beginEdit(id);
    setParamPlainValue(tag, plain);
    controller_->endEdit(id);
}

void OscController::setNormalizedWithEdit(int32_t tag, double normalized)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    controller_->beginEdit(id);
    // Goes through this class's own setParamNormalized, so a loop marker set this way is snapped
    // and limited like a dragged one.
    setParamNormalized(tag, normalized);
    controller_->endEdit(id);
}

namespace osc_sample_markers {

// The page of the current type when it plays a sample, else null.
SampleBasedOscControllerBase* samplePageOf(OscController& page)
{
    const int32_t type = page.getOscType();
    if (type != kOsc_Sample && type != kOsc_Granular && type != kOsc_Spectral)
        return nullptr;
    // The cast also passes null on when the page has not been created, so callers need a single
    // test.
    return dynamic_cast<SampleBasedOscControllerBase*>(page.getTypePage(type));
}

}  // namespace osc_sample_markers

void OscController::valueChanged(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    // The routing buttons only mirror other parameters. Their clicks are turned into destination
    // and balance edits and must not reach the base as edits of the button itself.
    if (tag == kFilter1OnTag || tag == kFilter2OnTag) {
        pressFilterButton(tag, control->getValue());
        return;
    }
    if (tag == kDirectOutTag) {
        pressDirectOut(control->getValue());
        return;
    }
    // Only the preview is done here; the value itself continues to the base at the end.
    if (tag == kParamLoopCrossfade)
        if (auto* samples = osc_sample_markers::samplePageOf(*this))
            samples->showLoopCrossfade(control->getValue());
    // Picking a loop mode also ends manual positioning. Manual mode is cleared first, because
    // onParameterChanged does not write the loop mode's name into the menu while manual mode is
    // on.
    if (control == loopModeMenu_) {
        if (isManualKind() && getParamPlainValue(kParamManualPositionMode) == 1.0)
            setPlainWithEdit(kParamManualPositionMode, 0.0);
        const int32_t chosen = loopModeMenu_->getLastSelectedTag();
        // A tag outside the known modes, for instance when nothing was chosen, changes nothing.
        if (chosen >= 0 && chosen < kNumLoopModes)
            setPlainWithEdit(kParamLoopMode, chosen);
        return;
    }
    NorvaModuleSubController::valueChanged(control);
}

// --- The sample-based type pages: loop markers and the crossfade preview ----------------------------

void OscController::setParamNormalized(int32_t tag, double normalized)
{
    // Linked loop markers hold offsets and lengths, not positions: they pass unchanged.
    auto* samples = dynamic_cast<SampleBasedOscControllerBase*>(getTypePage(kOsc_Sample));
    // Holds only if the start link and the length link are both off.
    const bool absolute = getParamPlainValue(kParamLoopStartLink) == 0.0 &&
                          normalizedOf(controller_, getParamIdForTag(kParamLinkLoopLength)) == 0.0;
    // Snapping and limiting apply to the plain sample type alone and need its page, since the page
    // owns the display.
    if ((tag == kParamLoopStart || tag == kParamLoopEnd) && getOscType() == kOsc_Sample && samples &&
        absolute) {
        if (SampleDisplay* display = samples->getSampleDisplay()) {
            const double other = normalizedOf(
                controller_, getParamIdForTag(tag == kParamLoopStart ? kParamLoopEnd : kParamLoopStart));
            // Converts from the whole sample to the visible part. With a zoom start of 0.25 and a
            // width of 0.5, a marker at 0.5 lies at (0.5 - 0.25) / 0.5 = 0.5 of the view. The
            // other marker is passed along in whole-sample terms.
            const double x = (normalized - display->getZoomStart()) / display->getZoomWidth();
            if (display->getSnapMode() != SampleDisplay::kSnapOff)
                normalized = display->snapPosition(x, other);
        }
        // Limiting follows snapping because a snapped point may lie outside the played range. With
        // start 0.2 and end 0.8, a marker at 0.9 becomes 0.8. The end is applied second, so it
        // wins if the two ever cross.
        normalized = std::max(normalized, normalizedOf(controller_, getParamIdForTag(kParamStart)));
        normalized = std::min(normalized, normalizedOf(controller_, getParamIdForTag(kParamEnd)));
    }
    NorvaModuleSubController::setParamNormalized(tag, normalized);
}

// A null control gives tag -1, so the branches for particular tags are passed by. The helpers
// shown here are taken down again in controlEndEdit.
void OscController::controlBeginEdit(CControl* control)
{
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* samples = osc_sample_markers::samplePageOf(*this)) {
        if (tag == kParamLoopCrossfade)
            samples->showLoopCrossfade(control->getValue());
        // Tells the display which marker is being moved from outside it, for as long as the edit
        // lasts.
        if ((tag == kParamLoopStart || tag == kParamLoopEnd) && getOscType() == kOsc_Sample &&
            samples->getSampleDisplay())
            samples->getSampleDisplay()->setDragTarget(tag == kParamLoopStart ? SampleDisplay::kLoopStart
                                                                              : SampleDisplay::kLoopEnd);
    }
    if ((tag == kParamUnison || tag == kParamDetune || tag == kParamDetuneWid) && unisonOverview_) {
        unisonOverview_->setVisible(true);
        // The overview may have gone stale while hidden, so its values are refreshed as it
        // appears.
        updateUnisonOverview();
    }
    NorvaModuleSubController::controlBeginEdit(control);
}

// Undoes what controlBeginEdit put up: the crossfade preview goes to 0, the drag target is
// released, and the unison overview is hidden unless the pointer still rests on the control.
void OscController::controlEndEdit(CControl* control)
{
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* samples = osc_sample_markers::samplePageOf(*this)) {
        if (tag == kParamLoopCrossfade)
            samples->showLoopCrossfade(0.0);
        if ((tag == kParamLoopStart || tag == kParamLoopEnd) && samples->getSampleDisplay())
            samples->getSampleDisplay()->setDragTarget(SampleDisplay::kNoTarget);
    }
    if ((tag == kParamUnison || tag == kParamDetune || tag == kParamDetuneWid) && unisonOverview_) {
        // Any earlier registration is removed first, so repeated edits do not leave the control
        // registered or listed twice.
        control->unregisterViewEventListener(this);
        std::erase(eventViews_, control);
        CPoint where;
        bool over = false;
        if (CFrame* frame = control->getFrame()) {
            // The pointer arrives in frame coordinates and is converted before the test. A control
            // with no frame counts as not pointed at.
            frame->getCurrentMouseLocation(where);
            control->frameToLocal(where);
            over = control->getViewSize().pointInside(where);
        }
        if (over) {
            // With the pointer still over the control the overview stays up, and the page listens
            // to the control's events from then on.
            control->registerViewEventListener(this);
            eventViews_.push_back(control);
        } else {
            unisonOverview_->setVisible(false);
        }
    }
    NorvaModuleSubController::controlEndEdit(control);
}

void OscController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Parameters are compared by id and not by the tag argument, because setRoutingParam passes a
    // complete id in that place. A null parameter matches no branch and goes straight to the base.
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    auto is = [this, id](int32_t t) { return id != kNoParamID && id == getParamIdForTag(t); };
    if (id != kNoParamID && (id == routingParamId(0) || id == routingParamId(3))) {
        if (id == routingParamId(3)) {
            const auto destination = static_cast<int32_t>(parameter->toPlain(normalized));
            // Remembers the last destination other than the filters; pressFilterButton returns to
            // it when the only active filter is switched off.
            if (destination != kRoutingDestFilter)
                previousRoutingDest_ = destination;
        }
        updateRoutingButtons();
    } else if (id == kSelectedFilterID && filterRouteButton_) {
        filterRouteButton_->setTag(normalized != 0.0 ? kFilter2OnTag : kFilter1OnTag);
    } else if (is(kParamEnable)) {
        applyEnableToOverlay();
    } else if (is(kParamUnison) || is(kParamDetune) || is(kParamDetuneWid)) {
        updateUnisonOverview();
    } else if (is(kOpenUnisonSettingsTag) && unisonSettings_) {
        unisonSettings_->setVisible(normalized != 0.0);
    } else if (is(kParamStart) && loopStartControl_) {
        loopStartControl_->setValue(static_cast<float>(normalized));
    } else if (is(kParamEnd) && loopEndControl_) {
        loopEndControl_->setValue(static_cast<float>(normalized));
    } else if ((is(kParamManualPositionMode) || is(kParamScanBPMDivide))) {
        // Both parameters decide which scan controls show, and the manual one also decides what
        // the loop mode menu says.
        updateScanControls();
        if (is(kParamManualPositionMode) && loopModeMenu_ && isManualKind()) {
            // While manual mode is on, the menu shows "MANUAL" in place of the loop mode; leaving
            // it brings the mode's own text back.
            loopModeMenu_->setDisplayText(normalized >= 0.5 ? std::string("MANUAL")
                                                            : getParamValueText(kParamLoopMode));
            loopModeMenu_->invalid();
        }
    } else if (is(kParamLoopMode) && loopModeMenu_ &&
               !(isManualKind() && getParamPlainValue(kParamManualPositionMode) != 0.0)) {
        // Reached only outside manual mode, so a loop mode changed by the host does not overwrite
        // "MANUAL".
        loopModeMenu_->setDisplayText(getParamValueText(kParamLoopMode));
        loopModeMenu_->invalid();
    } else if (is(kParamPitchSource) && pitchSourceMenu_) {
        static constexpr const char* kSources[] = {"--", "A", "B", "C"};
        const auto source = static_cast<int32_t>(parameter->toPlain(normalized));
        // The clamp keeps an unexpected value inside the four-entry table: -1 reads as "--" and 7
        // as "C".
        pitchSourceMenu_->setDisplayText(kSources[std::clamp(source, 0, 3)]);
        pitchSourceMenu_->invalid();
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Messages ------------------------------------------------------------------------------------

void OscController::notify(const VstMessage& message)
{
    // A load error goes to every page that exists, without comparing the oscillator index.
    if (message.isID("OscLoadError")) {
        for (auto& page : typePages_)
            if (page)
                page->notify(message);
        return;
    }
    int64_t index = -1;
    // Either key may carry the index, "OscID" being tried first. A message with neither cannot be
    // assigned to a slot and is dropped.
    if (!message.getInt("OscID", index) && !message.getInt("ModuleID", index))
        return;
    if (index != getModuleIndex())
        return;
    std::string type;
    // Without a type, or with the general oscillator type, the message goes to all built pages;
    // otherwise only to the page of that type. The page need not belong to the type now selected.
    const bool typed = message.getString("ModuleTypeString", type);
    for (auto& page : typePages_)
        if (page && (!typed || type == kOscillatorModule || type == page->getModuleType()))
            page->notify(message);
}

// --- Titles --------------------------------------------------------------------------------------

std::string OscController::substituteModuleLetter(std::string text) const
{
    // An index without a letter returns the text as it came, with its question marks; otherwise
    // each '?' is replaced, not just the first.
    const int32_t index = getModuleIndex();
    if (index < 0 || index >= static_cast<int32_t>(std::strlen(kModuleLetters)))
        return text;
    std::replace(text.begin(), text.end(), '?', kModuleLetters[index]);
    return text;
}

std::string OscController::getParamTitle(int32_t tag)
{
    return substituteModuleLetter(NorvaModuleSubController::getParamTitle(tag));
}
