#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Osc/OscController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/NoiseOscController.h"
#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Osc/SampleOscController.h"
#include "source/GUI/Osc/SpectralOscController.h"
#include "source/GUI/Osc/GranularOscController.h"
#include "source/GUI/Osc/MultiSampleOscController.h"
#include "source/GUI/Osc/SubOscController.h"
#include "source/GUI/Osc/WTOscController.h"
#include "source/GUI/Osc/UnisonOverview.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellFader.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace vgui;

namespace {

constexpr const char* kOscillatorModule = "Oscillator";
// Wavetable, multisample, sample, granular and spectral: the types a main oscillator chooses.
constexpr int32_t kNumMainTypes = kOsc_Spectral + 1;
constexpr int32_t kNoiseIndex = 3;
constexpr int32_t kSubIndex = 4;
constexpr int32_t kNumRoutingSlots = 7;
constexpr int32_t kNumPitchModes = 4;
constexpr int32_t kSpectralPhaseLock = 10;
constexpr int32_t kSpectralTransients = 11;
constexpr int32_t kGranularLoopGrains = 32;

// The type pages by name: slot, module type name.
struct TypePageName
{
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

// The module type names whose destinations belong to an oscillator.
bool isOscillatorModuleType(const char* type)
{
    for (const char* name : {"Oscillator", "WTOsc", "MultiSampleOsc", "SampleOsc", "GranularOsc",
                             "SpectralOsc", "NoiseOsc", "SubOsc"})
        if (std::strncmp(type, name, 128) == 0)
            return true;
    return false;
}

// The mod slots whose destination is a parameter of oscillator `osc`.
std::vector<int32_t> slotsAimedAt(const NorvaDSPSharedData* shared, int32_t osc)
{
    std::vector<int32_t> slots;
    if (!shared || !shared->modMatrix)
        return slots;
    const auto& records = shared->modMatrix->destinationList();
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot) {
        const int32_t position = shared->modMatrix->slotDestinationPosition(slot);
        if (position < 0 || static_cast<size_t>(position) >= records.size())
            continue;
        const auto& record = records[static_cast<size_t>(position)];
        if (record.moduleInstance == osc && isOscillatorModuleType(record.moduleType))
            slots.push_back(slot);
    }
    return slots;
}

std::vector<int32_t> allSlots()
{
    std::vector<int32_t> slots(NorvaSubController::kNumModSlots);
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        slots[static_cast<size_t>(slot)] = slot;
    return slots;
}

// The id of an editor parameter of a module template by its name, or kNoParamID.
vst3::ParamID templateParamId(const char* templateName, const char* paramName, int32_t instance)
{
    const char* const* names = uiTemplateNames();
    for (int32_t t = 0; t < kNumUITemplates; ++t) {
        if (std::strcmp(names[t], templateName) != 0)
            continue;
        const UITemplateParams* params = getUITemplateParams(t);
        for (int32_t index = 0; params && index < params->paramCount(); ++index)
            if (const char* name = params->paramName(index); name && std::strcmp(name, paramName) == 0)
                return params->paramIDOfIndex(index, instance);
    }
    return kNoParamID;
}

using page_params::normalizedOf;

// One routing copied with its oscillator.
struct ModulationRecord
{
    int32_t source = 0;
    int32_t aux = 0;
    std::string destinationType;
    int32_t paramIndex = 0;
    std::array<double, kNumModSlotParams> values{};
    std::array<std::shared_ptr<const LFOCurveData>, 2> curves;
};

}  // namespace

OscController::OscController(IController* parent, INorvaController* controller,
                             const UIDescription* description, IRunLoopService* runLoop, int32_t index)
    : NorvaModuleSubController(parent, controller, kOscillatorModule, index, description, runLoop),
      runLoop_(runLoop)
{
    for (int32_t tag : {kFilter1OnTag, kFilter2OnTag, kDirectOutTag})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    listenForParamChanges(nullptr, kSelectedFilterID, true);
    listenForParamChanges(nullptr, kParamEnable, false);
    if (index < ControllerContext::kNumMainOscillators)
        for (int32_t tag :
             {int32_t(kParamUnison), int32_t(kParamDetune), int32_t(kParamDetuneWid), kOpenUnisonSettingsTag,
              int32_t(kParamPitchMode), int32_t(kParamStart), int32_t(kParamEnd),
              int32_t(kParamManualPositionMode), int32_t(kParamScanBPMDivide)})
            listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    for (int32_t n : {0, 3})
        if (const vst3::ParamID id = routingParamId(n); id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
    updateRoutingButtons();
}

OscController::~OscController()
{
    for (CView* view : eventViews_)
        view->unregisterViewEventListener(this);
}

// --- Type ----------------------------------------------------------------------------------------

int32_t OscController::getOscType()
{
    if (getModuleIndex() == kNoiseIndex)
        return kOsc_Noise;
    if (getModuleIndex() == kSubIndex)
        return kOsc_Sub;
    const double plain = getParamPlainValue(kParamType);
    if (!(plain > 0.0))
        return 0;
    return std::clamp(static_cast<int32_t>(plain + 0.5), 0, kNumOscTypes - 1);
}

void OscController::setOscType(int32_t type)
{
    const int32_t current = getOscType();
    vst3::Parameter* typeParam = parameterForTag(kParamType);
    if (type == current || type < 0 || type >= kNumMainTypes || !typeParam)
        return;
    const vst3::ParamID typeId = getParamIdForTag(kParamType);
    const vst3::ParamID unisonId = getParamIdForTag(kParamUnison);
    const double unison = getParamPlainValue(kParamUnison);
    // "Scan Key Track" keeps its value: a granular slot scans as the sound says, whichever way the
    // slot became granular (the editor, host automation, a stored sound).
    INorvaController* controller = controller_;
    auto set = [this, controller, typeId, unisonId](int32_t newType, const double* unisonPlain) {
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

OscTypeController* OscController::getTypePage(int32_t type) const
{
    return type >= 0 && type < kNumOscTypes ? typePages_[static_cast<size_t>(type)].get() : nullptr;
}

IController* OscController::createSubController(std::string_view name, const UIDescription* description)
{
    for (const TypePageName& page : kTypePages) {
        if (name != page.name)
            continue;
        auto& slot = typePages_[static_cast<size_t>(page.type)];
        if (!slot && page.type == kOsc_Sub)
            slot = vst3::IPtr<OscTypeController>::adopt(new SubOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Sample)
            slot = vst3::IPtr<OscTypeController>::adopt(new SampleOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
        if (!slot && page.type == kOsc_Noise)
            slot = vst3::IPtr<OscTypeController>::adopt(new NoiseOscController(
                getParentController(), controller_, getModuleIndex(), description, runLoop_));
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
    const int32_t index = getModuleIndex();
    if (index < 0 || index >= kNumRoutingSlots)
        return kNoParamID;
    return n < 3 ? static_cast<vst3::ParamID>(9000000 + 1000 * index + n)
                 : static_cast<vst3::ParamID>(109000000 + 1000 * index + n);
}

double OscController::getRoutingDest()
{
    vst3::Parameter* parameter = controller_->getParameterObject(routingParamId(3));
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

double OscController::getFilterBalance()
{
    return normalizedOf(controller_, routingParamId(0));
}

void OscController::setRoutingParam(int32_t n, double normalized)
{
    const vst3::ParamID id = routingParamId(n);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    if (!parameter)
        return;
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
        if (controller_->getParameterObject(id) && controller_->getParamNormalized(id) != (on ? 1.0 : 0.0))
            controller_->setParamNormalized(id, on ? 1.0 : 0.0);
    }
}

void OscController::pressFilterButton(int32_t tag, float value)
{
    const double g = tag == kFilter2OnTag ? 1.0 : 0.0;
    const double balance = getFilterBalance();
    const auto destination = static_cast<int32_t>(getRoutingDest());
    const vst3::ParamID destinationId = routingParamId(3);
    const vst3::ParamID balanceId = routingParamId(0);
    controller_->beginEdit(destinationId);
    controller_->beginEdit(balanceId);
    if (value != 0.f) {
        if (destination != kRoutingDestFilter) {
            setRoutingDest(kRoutingDestFilter);
            setRoutingParam(0, g);
        } else {
            setRoutingParam(0, g != 0.0 ? std::max(balance, 0.5) : std::min(balance, 0.5));
        }
        controller_->setParamNormalized(getParamIdForTag(kDirectOutTag), 0.0);
    } else if (destination == kRoutingDestFilter) {
        if (balance != g)
            setRoutingParam(0, 1.0 - g);
        else
            setRoutingDest(previousRoutingDest_);
    }
    controller_->endEdit(balanceId);
    controller_->endEdit(destinationId);
    updateRoutingButtons();
}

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
    disabledOverlay_->setVisible(!enable || enable->getNormalized() == 0.0);
}

CView* OscController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* container = view ? view->asViewContainer() : nullptr;
        container && container->getViewSize().getHeight() == kContainerHeight) {
        oscContainer_ = container;
        container->setDropTarget(
            makeOwned<OscViewContainerDropTarget>(container, this, container->getDropTarget()));
    }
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
        area.left -= 4.;
        area.right += 4.;
        view->setMouseableArea(area);
    } else if (tag == kParamReverse && dynamic_cast<VellOnOffButton*>(view)) {
        view->setDropTarget(makeOwned<ModSourceDropTarget>(dynamic_cast<VellControlBase*>(view)));
    } else if (tag == kParamLoopStart && registerView(view, loopStartControl_)) {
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
    if ((tag == kFilter1OnTag || tag == kFilter2OnTag) && registerView(view, filterRouteButton_))
        filterRouteButton_->setTag(normalizedOf(controller_, kSelectedFilterID) != 0.0 ? kFilter2OnTag
                                                                                       : kFilter1OnTag);
    if (registerView(view, unisonOverview_)) {
        view->registerViewEventListener(this);
        eventViews_.push_back(view);
        unisonOverview_->setVisible(false);
    }
    // The detune modes are a stepped parameter, which the base does not list by itself.
    if (auto* menu = dynamic_cast<COptionMenu*>(view); menu && tag == kParamDetuneMode)
        addOptionMenuEntries(menu);
    if (tag == kParamPitchSource && registerView(view, pitchSourceMenu_))
        onParameterChanged(kParamPitchSource, normalizedOf(controller_, getParamIdForTag(kParamPitchSource)),
                           parameterForTag(kParamPitchSource));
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
    if (view == unisonSettings_)
        resetParamToDefault(kOpenUnisonSettingsTag);
    const auto found = std::find(eventViews_.begin(), eventViews_.end(), view);
    if (found != eventViews_.end()) {
        view->unregisterViewEventListener(this);
        eventViews_.erase(found);
    }
    if (view == oscContainer_)
        oscContainer_ = nullptr;
}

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

bool OscController::isManualKind()
{
    const int32_t type = getOscType();
    return type == kOsc_Granular || type == kOsc_Spectral;
}

void OscController::updateScanControls()
{
    const bool manual = isManualKind() && getParamPlainValue(kParamManualPositionMode) != 0.0;
    vst3::Parameter* divide = parameterForTag(kParamScanBPMDivide);
    const double divideValue = divide ? divide->toPlain(divide->getNormalized()) : 0.0;
    if (scanRateKnob_)
        scanRateKnob_->setVisible(!manual && !(divide && divideValue != 0.0));
    if (scanBPMRateKnob_)
        scanBPMRateKnob_->setVisible(!manual && divide && divideValue == 1.0);
    if (positionControl_ && isManualKind()) {
        vst3::Parameter* mode = parameterForTag(kParamManualPositionMode);
        positionControl_->setVisible(mode && mode->toPlain(mode->getNormalized()) == 1.0);
    }
    // A caption shows while a knob it names does.
    if (positionCaption_)
        positionCaption_->setVisible(!positionControl_ || positionControl_->isVisible());
    if (scanCaption_)
        scanCaption_->setVisible((!scanRateKnob_ || scanRateKnob_->isVisible()) ||
                                 (scanBPMRateKnob_ && scanBPMRateKnob_->isVisible()));
}

// --- Edits ---------------------------------------------------------------------------------------

void OscController::setPlainWithEdit(int32_t tag, double plain)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    controller_->beginEdit(id);
    setParamPlainValue(tag, plain);
    controller_->endEdit(id);
}

void OscController::setNormalizedWithEdit(int32_t tag, double normalized)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    controller_->beginEdit(id);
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
    return dynamic_cast<SampleBasedOscControllerBase*>(page.getTypePage(type));
}

}  // namespace osc_sample_markers

void OscController::valueChanged(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    if (tag == kFilter1OnTag || tag == kFilter2OnTag) {
        pressFilterButton(tag, control->getValue());
        return;
    }
    if (tag == kDirectOutTag) {
        pressDirectOut(control->getValue());
        return;
    }
    if (tag == kParamLoopCrossfade)
        if (auto* samples = osc_sample_markers::samplePageOf(*this))
            samples->showLoopCrossfade(control->getValue());
    if (control == loopModeMenu_) {
        if (isManualKind() && getParamPlainValue(kParamManualPositionMode) == 1.0)
            setPlainWithEdit(kParamManualPositionMode, 0.0);
        const int32_t chosen = loopModeMenu_->getLastSelectedTag();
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
    const bool absolute = getParamPlainValue(kParamLoopStartLink) == 0.0 &&
                          normalizedOf(controller_, getParamIdForTag(kParamLinkLoopLength)) == 0.0;
    if ((tag == kParamLoopStart || tag == kParamLoopEnd) && getOscType() == kOsc_Sample && samples &&
        absolute) {
        if (SampleDisplay* display = samples->getSampleDisplay()) {
            const double other = normalizedOf(
                controller_, getParamIdForTag(tag == kParamLoopStart ? kParamLoopEnd : kParamLoopStart));
            const double x = (normalized - display->getZoomStart()) / display->getZoomWidth();
            if (display->getSnapMode() != SampleDisplay::kSnapOff)
                normalized = display->snapPosition(x, other);
        }
        normalized = std::max(normalized, normalizedOf(controller_, getParamIdForTag(kParamStart)));
        normalized = std::min(normalized, normalizedOf(controller_, getParamIdForTag(kParamEnd)));
    }
    NorvaModuleSubController::setParamNormalized(tag, normalized);
}

void OscController::controlBeginEdit(CControl* control)
{
    const int32_t tag = control ? control->getTag() : -1;
    if (auto* samples = osc_sample_markers::samplePageOf(*this)) {
        if (tag == kParamLoopCrossfade)
            samples->showLoopCrossfade(control->getValue());
        if ((tag == kParamLoopStart || tag == kParamLoopEnd) && getOscType() == kOsc_Sample &&
            samples->getSampleDisplay())
            samples->getSampleDisplay()->setDragTarget(tag == kParamLoopStart ? SampleDisplay::kLoopStart
                                                                              : SampleDisplay::kLoopEnd);
    }
    if ((tag == kParamUnison || tag == kParamDetune || tag == kParamDetuneWid) && unisonOverview_) {
        unisonOverview_->setVisible(true);
        updateUnisonOverview();
    }
    NorvaModuleSubController::controlBeginEdit(control);
}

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
        control->unregisterViewEventListener(this);
        std::erase(eventViews_, control);
        CPoint where;
        bool over = false;
        if (CFrame* frame = control->getFrame()) {
            frame->getCurrentMouseLocation(where);
            control->frameToLocal(where);
            over = control->getViewSize().pointInside(where);
        }
        if (over) {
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
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    auto is = [this, id](int32_t t) { return id != kNoParamID && id == getParamIdForTag(t); };
    if (id != kNoParamID && (id == routingParamId(0) || id == routingParamId(3))) {
        if (id == routingParamId(3)) {
            const auto destination = static_cast<int32_t>(parameter->toPlain(normalized));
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
        updateScanControls();
        if (is(kParamManualPositionMode) && loopModeMenu_ && isManualKind()) {
            loopModeMenu_->setDisplayText(normalized >= 0.5 ? std::string("MANUAL")
                                                            : getParamValueText(kParamLoopMode));
            loopModeMenu_->invalid();
        }
    } else if (is(kParamLoopMode) && loopModeMenu_ &&
               !(isManualKind() && getParamPlainValue(kParamManualPositionMode) != 0.0)) {
        loopModeMenu_->setDisplayText(getParamValueText(kParamLoopMode));
        loopModeMenu_->invalid();
    } else if (is(kParamPitchSource) && pitchSourceMenu_) {
        static constexpr const char* kSources[] = {"--", "A", "B", "C"};
        const auto source = static_cast<int32_t>(parameter->toPlain(normalized));
        pitchSourceMenu_->setDisplayText(kSources[std::clamp(source, 0, 3)]);
        pitchSourceMenu_->invalid();
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Messages ------------------------------------------------------------------------------------

void OscController::notify(const VstMessage& message)
{
    if (message.isID("OscLoadError")) {
        for (auto& page : typePages_)
            if (page)
                page->notify(message);
        return;
    }
    int64_t index = -1;
    if (!message.getInt("OscID", index) && !message.getInt("ModuleID", index))
        return;
    if (index != getModuleIndex())
        return;
    std::string type;
    const bool typed = message.getString("ModuleTypeString", type);
    for (auto& page : typePages_)
        if (page && (!typed || type == kOscillatorModule || type == page->getModuleType()))
            page->notify(message);
}

// --- Titles --------------------------------------------------------------------------------------

std::string OscController::substituteModuleLetter(std::string text) const
{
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

// --- Menus ---------------------------------------------------------------------------------------

void OscController::fillLoopModeMenu(COptionMenu* menu)
{
    vst3::Parameter* parameter = parameterForTag(kParamLoopMode);
    menu->removeAllEntry();
    if (!parameter)
        return;
    const double steps = std::max(1, parameter->getInfo().stepCount);
    for (int32_t n = 0; n <= parameter->getInfo().stepCount; ++n)
        menu->addEntry(getParamStringByValueUtf8(parameter->getInfo().id, n / steps, getEditController()))
            ->setTag(n);
}

bool OscController::pitchFollows(int32_t other)
{
    const int32_t self = getModuleIndex();
    auto sourceOf = [this](int32_t osc) {
        const vst3::ParamID id = controller_->getParamIDFor(kOscillatorModule, osc, kParamPitchSource);
        vst3::Parameter* parameter = controller_->getParameterObject(id);
        return parameter ? static_cast<int32_t>(parameter->toPlain(parameter->getNormalized())) - 1 : -1;
    };
    const int32_t first = sourceOf(other);
    if (first == self)
        return true;
    if (first < 0 || first >= ControllerContext::kNumMainOscillators || first == other)
        return false;
    const int32_t second = sourceOf(first);
    return second == self;
}

void OscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu)
        return;
    if (menu == pitchSourceMenu_) {
        if (menu->getNbEntries() == 0)
            addOptionMenuEntries(menu);
        for (int32_t k = 1; k <= ControllerContext::kNumMainOscillators && k < menu->getNbEntries(); ++k)
            menu->getEntry(k)->setEnabled(!(k - 1 == getModuleIndex() || pitchFollows(k - 1)));
    } else if (menu->getTag() == kParamType && getModuleIndex() < ControllerContext::kNumMainOscillators) {
        vst3::Parameter* parameter = parameterForTag(kParamType);
        menu->removeAllEntry();
        for (int32_t type = 0; parameter && type < kNumMainTypes; ++type)
            menu->addEntry(new LambdaMenuItem(
                getParamStringByValueUtf8(parameter->getInfo().id, type * 0.25, getEditController()),
                [this, type] { setOscType(type); }));
    } else if (menu == loopModeMenu_) {
        fillLoopModeMenu(menu);
        menu->addSeparator();
        if (isManualKind()) {
            if (getParamPlainValue(kParamManualPositionMode) == 1.0)
                for (const auto& item : menu->getItems())
                    item->setChecked(false);
            addToggleMenuItem(menu, "Manual", kParamManualPositionMode, -1, nullptr);
            menu->addSeparator();
        }
        addToggleMenuItem(menu, "Relative Loop", kParamLoopStartLink, -1, [this] { toggleRelativeLoop(); });
        addToggleMenuItem(menu, "Link Loop Length", kParamLinkLoopLength, -1,
                          [this] { toggleLinkLoopLength(); });
        addToggleMenuItem(menu, "Exit Loop on Release", kParamLoopEndsAtRelease, -1, nullptr);
        if (getOscType() == kOsc_Granular) {
            const vst3::ParamID grains =
                controller_->getParamIDFor("GranularOsc", getModuleIndex(), kGranularLoopGrains);
            addToggleMenuItem(menu, "Loop Grains", static_cast<int32_t>(grains), -1, nullptr);
        }
    }
}

bool OscController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    if (chosenIn && chosenIn->getTag() == kParamScanRange && menu != chosenIn) {
        setPlainWithEdit(kParamScanRange, index);
        return false;
    }
    return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
}

bool OscController::onOptionMenuWheel(VellOptionMenu* menu, int32_t direction)
{
    if (!menu || menu != loopModeMenu_ || !isSampleKind())
        return false;
    if (isManualKind() && normalizedOf(controller_, getParamIdForTag(kParamManualPositionMode)) >= 0.5)
        return false;
    int32_t mode = static_cast<int32_t>(getParamPlainValue(kParamLoopMode)) + direction;
    if (mode >= kNumLoopModes)
        mode = 0;
    else if (mode < 0)
        mode = kNumLoopModes - 1;
    setParamPlainValue(kParamLoopMode, mode);
    return true;
}

void OscController::addPitchItems(COptionMenu* menu, int32_t tag)
{
    addToggleMenuItem(menu, "Enable Pitch Tracking", kParamPitchTrack, 1, nullptr);
    int32_t position = 2;
    if (isSampleKind() && getParamPlainValue(kParamPitchTrack) == 0.0)
        addToggleMenuItem(menu, "Enable Pitch Bend Tracking", kParamPitchBendTrack, position++, nullptr);
    vst3::Parameter* pitchMode = parameterForTag(kParamPitchMode);
    if (!pitchMode)
        return;
    const int32_t current = std::min(static_cast<int32_t>(pitchMode->getNormalized() * kNumPitchModes), 3);
    const std::string tuning =
        norva_
            ? std::string(controller_->getDSPSharedData() ? controller_->getDSPSharedData()->tuningName : "")
            : std::string();
    const bool mts = tuning.starts_with("MTS-ESP");
    auto modes = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    for (int32_t mode = 0; mode < kNumPitchModes; ++mode) {
        if (mode == 1 && current != 1 && !mts)
            continue;
        auto* item = modes->addEntry(
            new LambdaMenuItem(getParamStringByValueUtf8(pitchMode->getInfo().id,
                                                         pitchMode->toNormalized(mode), getEditController()),
                               [this, mode] { setPlainWithEdit(kParamPitchMode, mode); }));
        item->setChecked(mode == current);
        if (mode == 1 && !mts)
            item->setEnabled(false);
    }
    menu->addEntry(new CMenuItem("Mode", modes), position++);
    if (tag == 7) {
        vst3::Parameter* ratioMode = parameterForTag(kParamPitchRatioModMode);
        if (!ratioMode)
            return;
        auto modulation = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        const int32_t value = static_cast<int32_t>(ratioMode->toPlain(ratioMode->getNormalized()));
        for (int32_t mode = 0; mode <= ratioMode->getInfo().stepCount; ++mode) {
            auto* item = modulation->addEntry(new LambdaMenuItem(
                getParamStringByValueUtf8(ratioMode->getInfo().id, ratioMode->toNormalized(mode),
                                          getEditController()),
                [this, mode] { setPlainWithEdit(kParamPitchRatioModMode, mode); }));
            item->setChecked(mode == value);
        }
        menu->addEntry(new CMenuItem("Modulation", modulation), position);
    }
}

void OscController::addHeaderItems(COptionMenu* menu)
{
    const int32_t index = getModuleIndex();
    menu->addEntry(new LambdaMenuItem("Init Module", [this] { initModule(); }));
    if (index < ControllerContext::kNumMainOscillators) {
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem("Copy", [this] { setClipboardLambda(false); }));
        menu->addEntry(new LambdaMenuItem("Copy (w/mods)", [this] { setClipboardLambda(true); }));
        auto* pasteItem = menu->addEntry(new LambdaMenuItem("Paste", [this] { paste(); }));
        pasteItem->setEnabled(context_->oscClipboard &&
                              !controller_->isModuleLocked(kOscillatorModule, index));
    } else if (index == kNoiseIndex) {
        auto targets = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        for (int32_t k = 0; k < ControllerContext::kNumMainOscillators; ++k)
            targets->addEntry(
                new LambdaMenuItem(std::string("OSC ") + kModuleLetters[k], [this, k] { copyNoiseTo(k); }));
        menu->addEntry(new CMenuItem("Copy to", targets));
    }
    menu->addSeparator();
    addToggleMenuItem(menu, "Enable Pitch Tracking", kParamPitchTrack, -1, nullptr);
    if (isSampleKind() && getParamPlainValue(kParamPitchTrack) == 0.0)
        addToggleMenuItem(menu, "Enable Pitch Bend Tracking", kParamPitchBendTrack, -1, nullptr);
}

void OscController::addSpectralPhaseItems(COptionMenu* menu, int32_t position)
{
    if (getOscType() != kOsc_Spectral)
        return;
    menu->addSeparator(position);
    const int32_t slot = getModuleIndex();
    addToggleMenuItem(
        menu, "Phase Lock",
        static_cast<int32_t>(controller_->getParamIDFor("SpectralOsc", slot, kSpectralPhaseLock)),
        position < 0 ? -1 : position + 1, nullptr);
    addToggleMenuItem(
        menu, "Transients",
        static_cast<int32_t>(controller_->getParamIDFor("SpectralOsc", slot, kSpectralTransients)),
        position < 0 ? -1 : position + 2, nullptr);
}

COptionMenu* OscController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    if (tag == kParamType)
        return nullptr;
    COptionMenu* menu = NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (!menu)
        return menu;
    switch (tag) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case kParamPitchSource:
        addPitchItems(menu, tag);
        break;
    case kParamEnable:
        if (view != disabledOverlay_)
            addHeaderItems(menu);
        break;
    case kParamScanRate: {
        vst3::Parameter* range = parameterForTag(kParamScanRange);
        if (range) {
            auto submenu = makeOwned<VellOptionMenu>(CRect(), this, kParamScanRange);
            for (int32_t n = 0; n <= range->getInfo().stepCount; ++n)
                submenu->addEntry(getParamStringByValueUtf8(range->getInfo().id, range->toNormalized(n),
                                                            getEditController()));
            menu->addEntry(new CMenuItem("Range", submenu), 1);
            menu->registerOptionMenuListener(this);
        }
        int32_t position = 2;
        addToggleMenuItem(menu, "Reverse", kParamReverse, position++, nullptr);
        if (getOscType() != kOsc_Sample)
            addToggleMenuItem(menu, "Key Track", kParamScanKeyTrack, position++, nullptr);
        addToggleMenuItem(menu, "Lock Scan Rate (to Tempo)", kParamScanTempoLock, position++, nullptr);
        auto* bpm = addToggleMenuItem(menu, "Sample Length to BPM", kParamScanBPMDivide, position++, nullptr);
        if (bpm)
            bpm->setEnabled(getParamPlainValue(kParamScanTempoLock) == 0.0);
        addSpectralPhaseItems(menu, position);
        break;
    }
    case kParamScanBPMRate: {
        int32_t position = 1;
        addToggleMenuItem(menu, "Reverse", kParamReverse, position++, nullptr);
        if (getOscType() != kOsc_Sample)
            addToggleMenuItem(menu, "Key Track", kParamScanKeyTrack, position++, nullptr);
        addToggleMenuItem(menu, "Sample Length to BPM", kParamScanBPMDivide, position++, nullptr);
        addSpectralPhaseItems(menu, position);
        break;
    }
    case kParamPosition:
        if (isManualKind()) {
            addToggleMenuItem(menu, "Wrap Position", kParamWrapPosition, 1, nullptr);
            if (getOscType() == kOsc_Spectral) {
                addSpectralPhaseItems(menu, 2);
                menu->addSeparator(5);
            }
        }
        break;
    case kParamUnisonSpan:
        addToggleMenuItem(menu, "Bipolar", kParamUnisonSpanBipolar, 1, nullptr);
        break;
    default:
        break;
    }
    return menu;
}

// --- Loop markers --------------------------------------------------------------------------------

OscController::LoopMarkers OscController::readLoopMarkers()
{
    return {normalizedOf(controller_, getParamIdForTag(kParamStart)),
            normalizedOf(controller_, getParamIdForTag(kParamEnd)),
            normalizedOf(controller_, getParamIdForTag(kParamLoopStart)),
            normalizedOf(controller_, getParamIdForTag(kParamLoopEnd))};
}

void OscController::toggleRelativeLoop()
{
    const auto [s, e, ls, le] = readLoopMarkers();
    const bool linked = getParamPlainValue(kParamLinkLoopLength) != 0.0;
    const bool turningOn = getParamPlainValue(kParamLoopStartLink) == 0.0;
    double start = 0.0;
    double end = 0.0;
    if (turningOn) {
        start = std::max(ls - s, 0.0);
        end = linked ? (std::clamp(2 * le - 1, -start, (e - s) - start) + 1) * 0.5
                     : std::clamp(le - s, 0.0, e - s);
    } else {
        start = std::min(ls + s, e);
        end = linked ? (std::clamp(2 * le - 1, s - start, e - start) + 1) * 0.5 : std::clamp(le + s, s, e);
    }
    undo_->beginUndoGroup();
    setPlainWithEdit(kParamLoopStartLink, turningOn ? 1.0 : 0.0);
    setNormalizedWithEdit(kParamLoopStart, start);
    setNormalizedWithEdit(kParamLoopEnd, end);
    undo_->endUndoGroup();
}

void OscController::toggleLinkLoopLength()
{
    const auto [s, e, ls, le] = readLoopMarkers();
    const bool relative = getParamPlainValue(kParamLoopStartLink) != 0.0;
    const bool turningOn = getParamPlainValue(kParamLinkLoopLength) == 0.0;
    double end = 0.0;
    if (turningOn) {
        const double length = le - ls;
        end = relative ? (std::clamp(length, -ls, (e - s) - ls) + 1) * 0.5
                       : (std::clamp(length, s - ls, e - ls) + 1) * 0.5;
    } else {
        const double d = 2 * le + ls - 1;
        end = relative ? std::clamp(d, 0.0, e - s) : std::clamp(d, s, e);
    }
    undo_->beginUndoGroup();
    setPlainWithEdit(kParamLinkLoopLength, turningOn ? 1.0 : 0.0);
    setNormalizedWithEdit(kParamLoopEnd, end);
    undo_->endUndoGroup();
}

// --- Whole oscillators ---------------------------------------------------------------------------

void OscController::withUndo(int32_t index, bool withModMatrix, std::function<void()> action)
{
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    const vst3::ParamID typeId = controller->getParamIDFor(kOscillatorModule, index, kParamType);
    const vst3::ParamID unisonId = controller->getParamIDFor(kOscillatorModule, index, kParamUnison);
    const double type = normalizedOf(controller, typeId);
    const double unison = normalizedOf(controller, unisonId);
    std::vector<uint8_t> snapshot =
        sender ? sender->sendAddToJsonAsCbor(kOscillatorModule, index, false) : std::vector<uint8_t>();
    if (snapshot.empty()) {
        // Nothing to restore from: the edit is made but not recorded.
        action();
        return;
    }
    std::function<void()> matrix = withModMatrix ? makeModMatrixRestoreLambda(controller, sender, allSlots())
                                                 : std::function<void()>([] {});
    performAsOneStep(
        undo_, action,
        [controller, sender, index, typeId, unisonId, type, unison, snapshot = std::move(snapshot), matrix] {
            if (controller->getParameterObject(typeId))
                controller->setParamAndPerformEdit(typeId, type);
            if (controller->getParameterObject(unisonId))
                controller->setParamAndPerformEdit(unisonId, unison);
            sender->sendLoadJsonFromCbor(kOscillatorModule, index, "json", snapshot, false);
            matrix();
        });
}

std::function<void(int32_t)> OscController::makeClipboardLambda(INorvaController* controller,
                                                                const DSPMessageSender* sender,
                                                                int32_t source, bool withMods)
{
    std::vector<std::function<void(int32_t)>> steps;
    const double type =
        normalizedOf(controller, controller->getParamIDFor(kOscillatorModule, source, kParamType));
    const double unison =
        normalizedOf(controller, controller->getParamIDFor(kOscillatorModule, source, kParamUnison));
    auto json = std::make_shared<const std::vector<uint8_t>>(
        sender ? sender->sendAddToJsonAsCbor(kOscillatorModule, source, true) : std::vector<uint8_t>());
    steps.push_back([controller, sender, type, unison, json](int32_t d) {
        for (const auto& [index, value] : {std::pair{kParamType, type}, std::pair{kParamUnison, unison}}) {
            const vst3::ParamID id = controller->getParamIDFor(kOscillatorModule, d, index);
            if (controller->getParameterObject(id))
                controller->setParamAndPerformEdit(id, value);
        }
        if (sender && !json->empty())
            sender->sendLoadJsonFromCbor(kOscillatorModule, d, "json", *json, false);
    });

    // The display settings of the source's type.
    vst3::Parameter* typeParam =
        controller->getParameterObject(controller->getParamIDFor(kOscillatorModule, source, kParamType));
    const auto plainType = typeParam ? static_cast<int32_t>(typeParam->toPlain(type) + 0.5) : -1;
    std::vector<std::pair<const char*, const char*>> settings;
    if (plainType >= kOsc_Sample && plainType <= kOsc_Spectral) {
        settings = {{"Osc", "kUIParamShowMarkerAnimations"}, {"Osc", "kUIParamZoomToStartEnd"}};
        if (plainType == kOsc_Granular)
            settings.emplace_back("GranularOsc", "kUIParamDisplayXYInput");
        if (plainType == kOsc_Spectral)
            settings.emplace_back("SpectralOsc", "kUIParamShowWaveformDisplay");
    } else if (plainType == kOsc_MultiSample) {
        settings = {{"MultiSampleOsc", "kUIParamMultiSampleOverviewMouseTag"}};
    } else if (plainType == kOsc_WT) {
        settings = {{"WTOsc", "kUIParamWTOverviewMouseTag"}};
    }
    for (const auto& [page, name] : settings) {
        const double value = normalizedOf(controller, templateParamId(page, name, source));
        steps.push_back([controller, page = page, name = name, value](int32_t d) {
            const vst3::ParamID id = templateParamId(page, name, d);
            if (controller->getParameterObject(id))
                controller->setParamNormalized(id, value);
        });
    }

    if (withMods) {
        steps.push_back([controller, sender](int32_t d) {
            for (int32_t slot : slotsAimedAt(controller->getDSPSharedData(), d))
                resetModSlotParams(sender, controller, slot);
        });
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        for (int32_t slot : slotsAimedAt(shared, source)) {
            ModulationRecord record;
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            record.source = routing.main;
            record.aux = routing.aux;
            const auto& destination =
                shared->modMatrix->destinationList()[static_cast<size_t>(routing.destination)];
            record.destinationType.assign(destination.moduleType, strnlen(destination.moduleType, 128));
            record.paramIndex = destination.paramIndex;
            for (int32_t k = 0; k < kNumModSlotParams; ++k)
                record.values[static_cast<size_t>(k)] = normalizedOf(controller, modSlotParamID(slot, k));
            for (size_t curve = 0; curve < 2; ++curve) {
                const int32_t flag = curve == 0 ? kModSlotMainCurveData : kModSlotAuxCurveData;
                const LFOCurveData* data = shared->modSlotCurves[static_cast<size_t>(slot)][curve];
                if (data && record.values[static_cast<size_t>(flag)] != 0.0)
                    record.curves[curve] = std::make_shared<const LFOCurveData>(*data);
            }
            steps.push_back([controller, sender, record](int32_t d) {
                const int32_t free = controller->findFreeModSlot();
                if (free < 0 || !sender)
                    return;
                const vst3::ParamID target =
                    controller->getParamIDFor(record.destinationType.c_str(), d, record.paramIndex);
                const auto& destinations = controller->getModDestinationIDs();
                const auto found = std::find(destinations.begin(), destinations.end(), target);
                if (target == kNoParamID || found == destinations.end())
                    return;
                for (int32_t k = 0; k < kNumModSlotParams; ++k) {
                    const vst3::ParamID id = modSlotParamID(free, k);
                    if (controller->getParameterObject(id))
                        controller->setParamAndPerformEdit(id, record.values[static_cast<size_t>(k)]);
                }
                sender->sendModMatrixAssign(free, record.source, record.aux,
                                            static_cast<int32_t>(found - destinations.begin()));
                for (size_t curve = 0; curve < 2; ++curve)
                    if (record.curves[curve])
                        sender->sendCurveEditData(
                            "ModSlot", free, static_cast<int32_t>(curve),
                            std::as_bytes(std::span<const LFOCurveData, 1>(record.curves[curve].get(), 1)));
            });
        }
    }
    return [steps = std::move(steps)](int32_t destination) {
        for (const auto& step : steps)
            step(destination);
    };
}

void OscController::setClipboardLambda(bool withMods)
{
    context_->oscClipboard = makeClipboardLambda(controller_, sender_, getModuleIndex(), withMods);
}

void OscController::paste()
{
    const int32_t index = getModuleIndex();
    if (!context_->oscClipboard || index >= ControllerContext::kNumMainOscillators ||
        controller_->isModuleLocked(kOscillatorModule, index))
        return;
    auto clipboard = context_->oscClipboard;
    withUndo(index, true, [clipboard, index] { clipboard(index); });
}

void OscController::initModule()
{
    INorvaController* controller = controller_;
    const int32_t index = getModuleIndex();
    withUndo(index, true, [controller, index] { controller->initModule(kOscillatorModule, index); });
}

void OscController::copyNoiseTo(int32_t destination)
{
    const DSPMessageSender* sender = sender_;
    if (getModuleIndex() != kNoiseIndex || destination < 0 ||
        destination >= ControllerContext::kNumMainOscillators)
        return;
    withUndo(destination, false, [sender, destination] {
        if (sender)
            sender->sendCopyOsc(kNoiseIndex, destination, false);
    });
}

int32_t OscController::oscIndexOfDragSource(int32_t source)
{
    switch (source) {
    case 49:
    case 50:
    case 51:
        return source - 49;
    case 20:
        return kNoiseIndex;
    case 52:
        return kSubIndex;
    default:
        return -1;
    }
}

int32_t OscController::dragSourceOfOsc(int32_t index)
{
    static constexpr int32_t kSources[] = {49, 50, 51, 20, 52};
    return index >= 0 && index < 5 ? kSources[index] : -1;
}

// --- Drags ---------------------------------------------------------------------------------------

DragOperation OscController::onDragEnter(CView* view, DragEventData data)
{
    if (view && view == oscContainer_) {
        const std::string path = getDropFilePath(data.drag, 0);
        if (!path.empty() && fileHasContentExtension(getOscType(), path)) {
            if (OscTypeController* page = getTypePage(getOscType()))
                page->onFileDragEnter(data.drag);
            if (disabledOverlay_)
                disabledOverlay_->setVisible(false);
        }
    }
    return onDragMove(view, data);
}

DragOperation OscController::onDragMove(CView* view, DragEventData data)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kParamEnable) {
        const int32_t k = oscIndexOfDragSource(getDraggedModSource(data.drag));
        if (k >= 0 && k < ControllerContext::kNumMainOscillators && k != getModuleIndex())
            return data.modifiers.has(ModifierKey::Alt) ? DragOperation::Copy : DragOperation::Move;
        return DragOperation::None;
    }
    if (view == oscContainer_)
        return DragOperation::None;
    return NorvaModuleSubController::onDragMove(view, data);
}

void OscController::onDragLeave(CView* view, DragEventData data)
{
    if (view && view == oscContainer_) {
        if (OscTypeController* page = getTypePage(getOscType()))
            page->onFileDragLeave();
        applyEnableToOverlay();
    }
    NorvaModuleSubController::onDragLeave(view, data);
}

bool OscController::onDrop(CView* view, DragEventData data)
{
    if (view && view == oscContainer_) {
        applyEnableToOverlay();
        return false;
    }
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t self = getModuleIndex();
    const int32_t k = oscIndexOfDragSource(getDraggedModSource(data.drag));
    if (control && control->getTag() == kParamEnable && k >= 0 &&
        k < ControllerContext::kNumMainOscillators && self < ControllerContext::kNumMainOscillators) {
        if (k == self)
            return false;
        if (data.modifiers.has(ModifierKey::Alt)) {
            const bool withMods = data.modifiers.has(ModifierKey::Shift);
            auto copy = makeClipboardLambda(controller_, sender_, k, withMods);
            withUndo(self, withMods, [copy, self] { copy(self); });
        } else {
            INorvaController* controller = controller_;
            auto swap = [controller, k, self] { controller->swapModules(k, self); };
            performAsOneStep(undo_, swap, swap);
        }
        return true;
    }
    return NorvaModuleSubController::onDrop(view, data);
}

SharedPointer<CBitmap> OscController::headerImage(CView* view)
{
    const int32_t index = getModuleIndex();
    const char* name = index < ControllerContext::kNumMainOscillators ? "panel_osc_headers"
                       : index == kNoiseIndex                         ? "panel_osc_noise"
                                                                      : "panel_osc_sub";
    CBitmap* bitmap = getDescription() ? getDescription()->getBitmap(name) : nullptr;
    if (!bitmap)
        return nullptr;
    double zoom = 1.;
    uint32_t size = 0;
    if (CFrame* frame = view->getFrame();
        !frame || !frame->getAttribute(kVellZoomFactorAttribute, sizeof(zoom), &zoom, size) ||
        size != sizeof(zoom) || !(zoom > 0.))
        zoom = 1.;
    const CRect rect(0., 0., view->getWidth(), view->getHeight());
    const double offset = index < ControllerContext::kNumMainOscillators ? kHeaderOffset * index : 0.;
    return renderBitmapOffscreen(
        CPoint(rect.getWidth() * zoom, rect.getHeight() * zoom), 1., [&](CDrawContext& context) {
            CDrawContext::Transform scale(context, CGraphicsTransform().scale(zoom, zoom));
            bitmap->draw(&context, rect, CPoint(offset, 0.), 1.f);
        });
}

void OscController::viewOnEvent(CView* view, Event& event)
{
    if (!view)
        return;
    auto* control = dynamic_cast<CControl*>(view);
    if (event.type == EventType::MouseExit && control &&
        (control->getTag() == kParamUnison || control->getTag() == kParamDetune ||
         control->getTag() == kParamDetuneWid) &&
        unisonOverview_) {
        view->unregisterViewEventListener(this);
        std::erase(eventViews_, view);
        unisonOverview_->setVisible(false);
        return;
    }
    if (!control || control->getTag() != kParamEnable)
        return;
    if (event.type == EventType::MouseDown) {
        if (auto* down = dynamic_cast<MouseDownEvent*>(&event))
            dragStart_ = down->mousePosition;
        return;
    }
    auto* move = dynamic_cast<MouseMoveEvent*>(&event);
    if (!move || !move->buttonState.isLeft())
        return;
    const CPoint delta = move->mousePosition - dragStart_;
    if (std::abs(delta.x) < kDragThreshold && std::abs(delta.y) < kDragThreshold)
        return;
    const std::vector<uint8_t> payload = ModSourceDragInfo::encode(dragSourceOfOsc(getModuleIndex()));
    auto package =
        makeOwned<CDropSource>(payload.data(), static_cast<uint32_t>(payload.size()), IDataPackage::kBinary);
    view->doDrag(DragDescription(package, CPoint(0, 0), headerImage(view)));
    event.consumed = true;
}

// --- The container's drop target -----------------------------------------------------------------

DragOperation OscViewContainerDropTarget::onDragEnter(DragEventData data)
{
    page_->onDragEnter(container_, data);
    return wrapped_ ? wrapped_->onDragEnter(data) : DragOperation::None;
}

DragOperation OscViewContainerDropTarget::onDragMove(DragEventData data)
{
    return wrapped_ ? wrapped_->onDragMove(data) : DragOperation::None;
}

void OscViewContainerDropTarget::onDragLeave(DragEventData data)
{
    page_->onDragLeave(container_, data);
    if (wrapped_)
        wrapped_->onDragLeave(data);
}

bool OscViewContainerDropTarget::onDrop(DragEventData data)
{
    page_->onDrop(container_, data);
    return wrapped_ && wrapped_->onDrop(data);
}
