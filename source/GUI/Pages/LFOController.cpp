/*
 * Drives the editor page of one selected LFO and keeps its displays, graphs and rate controls in
 * step with the parameters and the processor. onParameterChanged caches the values it needs and
 * marks the curve display as stale; animate then reloads the curve, reads the newest live state
 * and applies bus modulation to what is shown. Curves come from the processor's shared data, while
 * paths and shape names live in the controller context. File list dependencies belong to the
 * selected LFO, so a switch has to leave the old lists before the index changes and join the new
 * ones after.
 */
#include "source/GUI/Pages/LFOController.h"

#include "sdk/gui/controls/CControl.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/ModulationGraphs.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

constexpr const char* kModuleType = "LFO";
constexpr std::string_view kPageName = "LFOController";
constexpr int32_t kMinGrid = 2;
constexpr int32_t kMaxGrid = 32;
constexpr int32_t kSyncedRateSteps = 42;
constexpr const char* kEnvModeBlackoutLabel = "Env Mode Blackout";
constexpr const char* kAnchorBlackoutLabel = "AnchorBlackout";
constexpr const char* kRateSuffix = " *";
// FObject messages: changed, and the object will be destroyed.
constexpr vst3::int32 kChangedMessage = 1;
constexpr vst3::int32 kWillDestroyMessage = 3;

// A value rounded to an integer: plus 0.5, truncated toward zero.
int32_t roundedOf(double value)
{
    return static_cast<int32_t>(value + 0.5);
}

int32_t gridOf(double plain)
{
    // The clamp to a million either way comes before the cast, because casting a double outside
    // the int range is undefined. A non-finite value becomes 0 and so ends at the smallest grid;
    // 7.9 gives 7 and 100 gives 32.
    return std::clamp(static_cast<int32_t>(std::isfinite(plain) ? std::clamp(plain, -1e6, 1e6) : 0.),
                      kMinGrid, kMaxGrid);
}

}  // namespace

LFOController::LFOController(IController* parent, INorvaController* controller,
                             const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, kModuleType, 0, description, runLoop)
{
    // The base class was just built for module 0, so this has to join the lists of the same LFO;
    // later leave calls go by getModuleIndex().
    joinFileLists(0);
    if (auto* store = pointMods())
        store->addDependent(this);
    listenForParamChanges(nullptr, kParamType, false);
    listenForParamChanges(nullptr, static_cast<uint32_t>(kSelectedLFOTag), false);
    // The views follow these also where the page shows no control of them.
    const int32_t followed[] = {kParamRate,     kParamSmooth, kParamMode,  kParamBeatSync,    kParamDotted,
                                kParamTriplets, kParamGridX,  kParamGridY, kLeftClickToolTag, kSNHZoomTag};
    for (const int32_t tag : followed)
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
    listenForParamChanges(nullptr, kTimeScaleID, true);
    listenForParamChanges(nullptr, kTimeScaleSnapID, true);
    setParamNormalized(kPathIsOpenTag, controllerPath().isOpen ? 1. : 0.);
}

LFOController::~LFOController()
{
    *lifeToken_ = nullptr;
    // The page is a dependent of the store and of the current LFO's lists and must sign off before
    // it goes, or they would notify a destroyed object.
    if (auto* store = pointMods())
        store->removeDependent(this);
    leaveFileLists(getModuleIndex());
    modMatrixRestore_ = nullptr;
}

// --- Shared data ---------------------------------------------------------------------------------

ControllerLFOPointModAssignments* LFOController::pointMods() const
{
    return norva_ ? norva_->getLFOPointModAssignments() : nullptr;
}

// Null for types other than curve and path, so callers have to test the result.
MenuData* LFOController::fileListFor(int32_t type) const
{
    const int32_t lfo = getModuleIndex();
    if (type == kTypeCurve)
        return context_->fileMenus.shapes[static_cast<size_t>(lfo)].get();
    if (type == kTypePath)
        return context_->fileMenus.lfoPaths[static_cast<size_t>(lfo)].get();
    return nullptr;
}

void LFOController::joinFileLists(int32_t lfo)
{
    context_->fileMenus.shapes[static_cast<size_t>(lfo)]->addDependent(this);
    context_->fileMenus.lfoPaths[static_cast<size_t>(lfo)]->addDependent(this);
}

void LFOController::leaveFileLists(int32_t lfo)
{
    context_->fileMenus.shapes[static_cast<size_t>(lfo)]->removeDependent(this);
    context_->fileMenus.lfoPaths[static_cast<size_t>(lfo)]->removeDependent(this);
}

// Returns a reference into the context, so update can also store a new name through it. Any type
// but the path type gets the curve name.
std::string& LFOController::shapeName(int32_t type)
{
    const auto lfo = static_cast<size_t>(getModuleIndex());
    return type == kTypePath ? context_->lfoPathNames[lfo] : context_->lfoCurveNames[lfo];
}

// The reference belongs to the selected LFO: a pointer kept from it has to be renewed after a
// switch, as setModuleIndex does for the path display.
LFOPathData& LFOController::controllerPath()
{
    return context_->lfoPaths[static_cast<size_t>(getModuleIndex())];
}

const LFOCurveData* LFOController::processorCurve() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const LFOState* state = shared ? shared->lfoModules[static_cast<size_t>(getModuleIndex())] : nullptr;
    return state ? &state->curve : nullptr;
}

int32_t LFOController::getLFOMode()
{
    return std::clamp(roundedOf(getParamPlainValue(kParamMode)), kModeFree, kModeEnvelope);
}

// An entry's values hold the bus at 0, the LFO at 1, the LFO type at 2, the point at 3 and, at 4,
// the argument that animate hands to LFOPathData::setPoint. The result is a copy, so later changes
// to the store do not reach it.
std::vector<LFOPointModAssignment> LFOController::ownAssignments() const
{
    std::vector<LFOPointModAssignment> own;
    if (const auto* store = pointMods())
        for (const auto& entry : store->entries())
            if (entry.values[1] == getModuleIndex() && entry.values[2] == lfoType_)
                own.push_back(entry);
    return own;
}

// --- LFO selection -------------------------------------------------------------------------------

void LFOController::setModuleIndex(int32_t lfo)
{
    // An index out of range is dropped, which includes the -1 that onParameterChanged passes for a
    // value that is not finite.
    if (lfo == getModuleIndex() || lfo < 0 || lfo >= kNumLFOs)
        return;
    // The old lists have to be left while getModuleIndex() still names the old LFO; after the
    // switch the page would stay registered with them.
    leaveFileLists(getModuleIndex());
    NorvaModuleSubController::setModuleIndex(lfo);
    refreshMarker_ = -1;
    joinFileLists(lfo);
    if (display_)
        display_->activeIndex = lfo;
    if (pathDisplay_) {
        pathDisplay_->path = &controllerPath();
        pathDisplay_->shownPath = &shownPath_;
        pathDisplay_->pointMods = &shownPathAssignments_;
    }
    if (vst3::Parameter* open = controller_->getParameterObject(static_cast<vst3::ParamID>(kPathIsOpenTag)))
        open->setNormalized(controllerPath().isOpen ? 1. : 0.);
    displayNeedsRefresh_ = true;
    animate();
}

// --- Views ---------------------------------------------------------------------------------------

CView* LFOController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    if (tag == kShapeMenuTag && registerView(view, shapeMenu_)) {
        // animate writes the title only when it differs from the remembered one, so forgetting it
        // makes the new menu receive its text.
        shapeMenuTitle_.clear();
        animate();
    } else if (tag == kSNHZoomTag && registerView(view, snhZoomMenu_)) {
        snhZoomMenu_->removeAllEntry();
        // The entries read 1, 2, 4 and 8. Their index, not their text, is what onParameterChanged
        // uses as the power of two.
        for (int32_t power = 0; power < 4; ++power)
            snhZoomMenu_->addEntry(std::to_string(1 << power));
    } else if (registerView(view, display_)) {
        display_->mode = LFODisplay::kLFO;
        display_->handleLineWidth = 1.;
        display_->curveLineWidth = 1.5;
        display_->handleRadius = 2.5;
        display_->hitMargin = 5.5;
        display_->activeIndex = getModuleIndex();
        display_->gridX = gridOf(getParamPlainValue(kParamGridX));
        display_->gridY = gridOf(getParamPlainValue(kParamGridY));
        if (auto* store = pointMods())
            display_->pointMods = &store->entries();
        display_->leftClickTool = static_cast<LFODisplay::Tool>(
            std::clamp(static_cast<int32_t>(getParamPlainValue(kLeftClickToolTag)), 0,
                       static_cast<int32_t>(LFODisplay::kRampDown)));
        displayNeedsRefresh_ = true;
        animate();
    } else if (registerView(view, pathDisplay_)) {
        pathDisplay_->gridX = gridOf(getParamPlainValue(kParamGridX));
        pathDisplay_->gridY = gridOf(getParamPlainValue(kParamGridY));
        pathDisplay_->path = &controllerPath();
        pathDisplay_->shownPath = &shownPath_;
        pathDisplay_->pointMods = &shownPathAssignments_;
        animate();
    } else if (registerView(view, chaosGraph_)) {
    } else if (registerView(view, snhGraph_)) {
        // Replays the zoom so that the new graph gets its time window without waiting for the next
        // change of the zoom.
        refreshTag(kSNHZoomTag);
    } else if (tag == kParamRate && (registerView(view, rateKnob_) || registerView(view, rateDisplay_))) {
        if (rateDisplay_ && control == rateDisplay_)
            setRateSuffix();
        setRateControlSteps();
    } else {
        const std::string& label = getViewLabel(attributes);
        if (label == kEnvModeBlackoutLabel) {
            registerView(view, envModeBlackout_);
            // The visibility is worked out in onParameterChanged, so the type is replayed for the
            // new view.
            refreshTag(kParamType);
        } else if (label == kAnchorBlackoutLabel) {
            registerView(view, anchorBlackout_);
            refreshTag(kParamType);
            refreshTag(kParamMode);
            refreshTag(kParamBeatSync);
        }
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

IController* LFOController::createSubController(std::string_view name, const UIDescription* description)
{
    if (name == kPageName) {
        addRef();
        return this;
    }
    return NorvaModuleSubController::createSubController(name, description);
}

// Runs the change handler with the parameter's present value, side effects included. A tag without
// a parameter does nothing.
void LFOController::refreshTag(int32_t tag)
{
    if (vst3::Parameter* parameter = parameterForTag(tag))
        onParameterChanged(tag, parameter->getNormalized(), parameter);
}

void LFOController::setRateSuffix()
{
    if (!rateDisplay_)
        return;
    const char* suffix = timeScalePercent_ != 100 ? kRateSuffix : nullptr;
    if (rateDisplay_->textSuffix != suffix) {
        rateDisplay_->textSuffix = suffix;
        rateDisplay_->invalid();
    }
}

void LFOController::setRateControlSteps()
{
    if (!rateKnob_ && !rateDisplay_)
        return;
    vst3::Parameter* sync = parameterForTag(kParamBeatSync);
    std::vector<bool> excluded;
    int32_t steps = 0;
    if (sync && sync->getNormalized() >= 0.5) {
        vst3::Parameter* dotted = parameterForTag(kParamDotted);
        vst3::Parameter* triplets = parameterForTag(kParamTriplets);
        // The first kind of step stays selectable, the dotted and triplet kinds only while their
        // switch is on: with dotted on and triplets off the flags are false, false, true. Without
        // sync the list is empty and the range is 0.
        excluded = {false, !(dotted && dotted->getNormalized() >= 0.5),
                    !(triplets && triplets->getNormalized() >= 0.5)};
        steps = kSyncedRateSteps;
    }
    if (rateKnob_) {
        rateKnob_->excludedSteps = excluded;
        if (rateKnob_->getStepRange() != steps) {
            rateKnob_->setStepRange(steps);
            rateKnob_->invalid();
        }
    }
    if (rateDisplay_) {
        rateDisplay_->excludedSteps = excluded;
        rateDisplay_->setStepRange(steps);
    }
}

void LFOController::updateSmoothingPreview()
{
    if (!display_ && !snhGraph_)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const double tempo = shared && shared->status ? shared->status->tempo : 120.;
    const double sampleRate =
        shared && shared->status ? shared->status->sampleRate.load(std::memory_order_relaxed) : 44100.;
    // The free scale is exponential, since 4.605 is the natural logarithm of 100: 0 gives 0.1, 0.5
    // gives 1 and 1 gives 10. With snapping the value picks one of the steps 0 to 18.
    const double scale = timeScaleSnap_ ? lfoTimingSnapFactor(roundedOf(timeScaleValue_ * 18.))
                                        : 0.1 * std::exp(timeScaleValue_ * 4.605170185988092);
    double rate = 100. * std::pow(rateValue_, 4.);
    if (beatSync_) {
        // Cycles per second of a note length in whole notes at the tempo.
        const double length = syncDivisionFromNormalized(static_cast<float>(rateValue_), dotted_, triplets_);
        // A quarter note has length 0.25, so at tempo 120 and scale 1 the rate is 120 / 60 / 1 = 2
        // cycles per second. A length of 0 gives rate 0 instead of a division by zero.
        rate = length > 0. ? tempo / 60. / (4. * length) / scale : 0.;
    }
    const double base = display_ ? display_->getWidth() * rate : sampleRate;
    double coefficient = 1.;
    if (smoothValue_ > 0. && base > 0.) {
        // With smoothing 0.5, scale 1 and a 400 pixel wide display at 2 cycles per second, base is
        // 800 and t is 1 - 411.2384 / 800, about 0.486; its fourth root is about 0.835, so the
        // coefficient is about 0.165. More smoothing gives a smaller coefficient, and 1 means
        // none. The clamp keeps pow away from a negative base when the rate is slow.
        const double t = std::clamp(
            1. - ((1. - smoothValue_) * (1. - smoothValue_) * 1638.4 + 1.6384) * scale / base, 0., 1.);
        coefficient = 1. - std::pow(t, 0.25);
    }
    if (display_ && display_->smoothing != coefficient) {
        display_->smoothing = coefficient;
        display_->invalid();
    }
    if (snhGraph_)
        snhGraph_->smooth = smoothValue_;
}

void LFOController::setGrid(int32_t tag, double plain)
{
    // The curve display is told through gridChanged and the path display is redrawn, both only on
    // a real change. Any tag but kParamGridX would set gridY, so the caller passes only the two
    // grid tags.
    const int32_t grid = gridOf(plain);
    if (display_) {
        int32_t& field = tag == kParamGridX ? display_->gridX : display_->gridY;
        if (field != grid) {
            field = grid;
            display_->gridChanged();
        }
    }
    if (pathDisplay_) {
        int32_t& field = tag == kParamGridX ? pathDisplay_->gridX : pathDisplay_->gridY;
        if (field != grid) {
            field = grid;
            pathDisplay_->invalid();
        }
    }
}

void LFOController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const double plain = parameter ? parameter->toPlain(normalized) : 0.;
    if (tag == kSelectedLFOTag) {
        setModuleIndex(static_cast<int32_t>(std::isfinite(plain) ? std::clamp(plain, -1., 1e6) : -1.));
        return;
    }
    if (tag == kParamType) {
        lfoType_ = std::clamp(roundedOf(plain), 0, 4);
        setParamNormalized(kSelectedLFOTypeTag, normalized);
        if (envModeBlackout_)
            envModeBlackout_->setVisible(lfoType_ > 1);
        if (lfoType_ > 1) {
            // Setting 1 and then 0 makes a pulse: the parameter is back at rest, so the next 1 is
            // again a change.
            setParamPlainValue(kEditorCloseTag, 1.);
            setParamPlainValue(kEditorCloseTag, 0.);
        }
    }
    if ((tag == kParamMode || tag == kParamBeatSync || tag == kParamType) && anchorBlackout_) {
        // The mode is read from its parameter because the tag that got here may be the sync or the
        // type. For types 0 and 1 the anchors are uncovered in kModeFree, and in kModeRetrig only
        // with sync on; any other mode covers them.
        const int32_t mode = getLFOMode();
        vst3::Parameter* syncParameter = parameterForTag(kParamBeatSync);
        const double sync = syncParameter ? syncParameter->getNormalized() : 0.;
        anchorBlackout_->setVisible(lfoType_ > 1 ||
                                    (mode != kModeFree && (sync < 0.5 || mode != kModeRetrig)));
    }
    if (tag == kParamBeatSync) {
        // These run while beatSync_ still holds the old value. The preview that the rate replay
        // computes is replaced later in this call, once the switch below has stored the new value.
        refreshTag(kParamRate);
        refreshTag(kParamRise);
        refreshTag(kParamDelay);
    }
    if ((tag == kParamGridX || tag == kParamGridY) && (display_ || pathDisplay_))
        setGrid(tag, plain);
    if (display_) {
        if (tag == kParamMode)
            display_->showLoopbackForMode(processorCurve(), getLFOMode());
        else if (tag == kLeftClickToolTag)
            display_->leftClickTool = static_cast<LFODisplay::Tool>(
                std::clamp(static_cast<int32_t>(plain), 0, static_cast<int32_t>(LFODisplay::kRampDown)));
    }
    if (tag == kSNHZoomTag && snhGraph_) {
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        const double tempo = shared && shared->status ? shared->status->tempo : 120.;
        const double rate =
            shared && shared->status ? shared->status->sampleRate.load(std::memory_order_relaxed) : 44100.;
        const int32_t power = std::clamp(static_cast<int32_t>(plain), 0, 3);
        // 240 / tempo is the length of four beats in seconds: at tempo 120 and 44100 Hz, power 0
        // gives 88200 samples and power 3 gives 705600. A tempo below 1 counts as 1, so there is
        // no division by zero.
        snhGraph_->window = static_cast<double>(1 << power) * rate * 240. / std::max(tempo, 1.);
    }
    bool preview = true;
    switch (tag) {
    case kParamBeatSync:
        beatSync_ = normalized >= 0.5;
        break;
    case kParamDotted:
        dotted_ = normalized >= 0.5;
        break;
    case kParamTriplets:
        triplets_ = normalized >= 0.5;
        break;
    case kParamRate:
        rateValue_ = normalized;
        break;
    case kParamSmooth:
        smoothValue_ = normalized;
        break;
    default:
        if (static_cast<vst3::ParamID>(tag) == kTimeScaleSnapID) {
            timeScaleSnap_ = normalized >= 0.5;
        } else if (static_cast<vst3::ParamID>(tag) == kTimeScaleID) {
            timeScaleValue_ = normalized;
            timeScalePercent_ = static_cast<int32_t>(std::lround(std::isfinite(plain) ? plain : 100.));
            setRateSuffix();
        } else {
            preview = false;
        }
    }
    if (preview)
        updateSmoothingPreview();
    if (tag == kParamBeatSync || tag == kParamDotted || tag == kParamTriplets)
        setRateControlSteps();
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
    // The reload itself waits for animate, so several changes between two ticks cost one reload.
    displayNeedsRefresh_ = true;
}

std::string LFOController::getParamHintText(CControl* control)
{
    std::string hint = NorvaModuleSubController::getParamHintText(control);
    const int32_t tag = control->getTag();
    if (timeScalePercent_ != 100 && (tag == kParamRate || tag == kParamRise || tag == kParamDelay))
        hint += " (scaled " + std::to_string(timeScalePercent_) + "%)";
    return hint;
}

bool LFOController::showTooltip(CControl* control)
{
    auto* own = dynamic_cast<VellControlBase*>(control);
    // A control that is no VellControlBase, or is one of kind 0, gets a tooltip only for tags from
    // kParamSmooth to kParamPhase, so this test relies on the numeric order of the tags.
    if (!own || own->getKind() == 0) {
        const int32_t tag = control->getTag();
        if (tag < kParamSmooth || tag > kParamPhase)
            return false;
    }
    return NorvaModuleSubController::showTooltip(control);
}

// --- Frames and messages -------------------------------------------------------------------------

void LFOController::showPhaseMarker(double value)
{
    // -1 stands for no marker and is left alone. Other values go to plain and back, so the marker
    // sits where the parameter's own conversion puts it.
    if (value != -1.)
        if (vst3::Parameter* phase = parameterForTag(kParamPhase))
            value = phase->toNormalized(phase->toPlain(value));
    if (display_) {
        display_->phaseMarker = value;
        display_->invalid();
    }
    if (pathDisplay_ && pathDisplay_->startPosition != value) {
        pathDisplay_->startPosition = value;
        pathDisplay_->invalid();
    }
}

void LFOController::animate()
{
    // The names sit in the context, so they are compared here on each tick; the menu is written
    // and redrawn only on a difference.
    if ((lfoType_ == kTypeCurve || lfoType_ == kTypePath) && shapeMenu_) {
        std::string name = shapeName(lfoType_);
        if (name.empty())
            name = "Default";
        if (name != shapeMenuTitle_) {
            shapeMenuTitle_ = name;
            shapeMenu_->setDisplayText(name);
            shapeMenu_->invalid();
        }
    }
    // The marker goes away on the tick at which the countdown reaches 0; a count already at 0 does
    // nothing.
    if (phaseMarkerCountdown_ > 0 && --phaseMarkerCountdown_ == 0)
        showPhaseMarker(-1.);
    // Taken before the early return below, so the graphs are fed also when neither display exists.
    const LFOLiveState* live = takeLiveState();
    if (live)
        feedGraphs(*live);
    if (!display_ && !pathDisplay_)
        return;
    // The position line shows where the display voice plays, while it sounds.
    const bool show = live && live->sounding && live->phase >= 0. && live->phase <= 1.;
    const double phase = show ? live->phase : -1.;
    // A bus moves its points both ways (a bipolar slot below its middle pulls them back), as the
    // voices apply it: read signed, not clipped at 0.
    for (int32_t bus = 0; bus < kNumBuses; ++bus)
        busValues_[static_cast<size_t>(bus)] =
            controller_->getModulatedParamValue(kFirstBusID + 1000 * static_cast<vst3::ParamID>(bus), true);
    if (display_) {
        if (displayNeedsRefresh_) {
            displayNeedsRefresh_ = false;
            if (const LFOCurveData* curve = processorCurve())
                display_->setLFOCurve(getModuleIndex(), curve, getLFOMode());
        }
        bool changed = false;
        for (size_t bus = 0; bus < busValues_.size(); ++bus) {
            const auto value = static_cast<float>(busValues_[bus]);
            if (display_->busValues[bus] != value) {
                display_->busValues[bus] = value;
                changed = true;
            }
        }
        if (changed)
            display_->invalid();
        display_->setPlayPosition(phase, show);
    }
    if (pathDisplay_) {
        const LFOPathData before = shownPath_;
        const std::vector<LFOPointModAssignment> beforeAssignments = shownPathAssignments_;
        const LFOPathData& base = controllerPath();
        // Starts afresh from the unmodulated path on each tick, so that modulation does not add up
        // from one tick to the next.
        shownPath_ = base;
        shownPathAssignments_.clear();
        if (const auto* store = pointMods())
            for (const auto& entry : store->entries()) {
                const auto& v = entry.values;
                // Entries of other LFOs or types are passed over. The range tests also guard the
                // point and bus indices used below, for example against an assignment to a point
                // that the path does not have.
                if (v[1] != getModuleIndex() || v[2] != kTypePath || v[3] < 0 || v[3] >= base.numPoints ||
                    v[0] < 0 || v[0] >= kNumBuses)
                    continue;
                LFOPathData::setPoint(shownPath_, v[3], base, v[4],
                                      static_cast<float>(busValues_[static_cast<size_t>(v[0])]));
                shownPathAssignments_.push_back(entry);
            }
        pathDisplay_->setPlayPosition(phase, show);
        // The sizes are compared first because std::equal with three iterators reads as many
        // elements from the second list as the first one has.
        const bool sameAssignments =
            beforeAssignments.size() == shownPathAssignments_.size() &&
            std::equal(beforeAssignments.begin(), beforeAssignments.end(), shownPathAssignments_.begin(),
                       [](const auto& a, const auto& b) { return a.values == b.values; });
        if (!sameAssignments || shownPath_.differsFrom(before))
            pathDisplay_->invalid();
    }
}

const LFOLiveState* LFOController::takeLiveState() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t lfo = getModuleIndex();
    if (!shared || lfo < 0 || lfo >= kNumLFOs)
        return nullptr;
    LFOLiveBuffer* buffer = shared->voiceLFOs[static_cast<size_t>(lfo)];
    if (!buffer)
        return nullptr;
    // Moves the buffer on to its newest state before the read slot is handed out. The pointer
    // leads into the buffer, so it is to be used before the next call and not kept.
    buffer->takeNewest();
    return &buffer->readSlot();
}

void LFOController::feedGraphs(const LFOLiveState& live)
{
    if (chaosGraph_) {
        vst3::Parameter* type = parameterForTag(kParamType);
        const int32_t kind = type ? std::clamp(roundedOf(type->toPlain(type->getNormalized())), 0, 4) : 0;
        // Only these two types have an oscillator to draw; for the others the chaos graph is not
        // updated.
        if (kind == ChaosGraph::kLorenz || kind == ChaosGraph::kRoessler) {
            const ChaoticOscillator& a = kind == ChaosGraph::kLorenz ? live.lorenz : live.roessler;
            chaosGraph_->update({a.x, a.y, a.z, a.dt, a.total}, kind);
        }
    }
    if (snhGraph_)
        snhGraph_->update(
            {live.holdPosition, live.holdLength, live.holdPrevious, live.holdRandomState, live.holdTime});
}

void LFOController::refreshPointModBuses()
{
    if (auto* store = pointMods())
        for (int32_t bus = 0; bus < kNumBuses; ++bus)
            store->refreshBus(bus);
    displayNeedsRefresh_ = true;
}

void LFOController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Both sides are compared as FUnknown pointers, so an object matches whatever its derived
    // type. A null object never matches, which covers types without a file list.
    auto is = [changedUnknown](vst3::FObject* object) {
        return object && changedUnknown == static_cast<vst3::FUnknown*>(object);
    };
    if (message == kWillDestroyMessage) {
        for (vst3::FObject* object :
             {static_cast<vst3::FObject*>(fileListFor(kTypeCurve)),
              static_cast<vst3::FObject*>(fileListFor(kTypePath)), static_cast<vst3::FObject*>(pointMods())})
            if (is(object))
                object->removeDependent(this);
        return;
    }
    if (message != kChangedMessage)
        return;
    // Only the list of the current type counts; a change in the other one is ignored here.
    if (MenuData* list = fileListFor(lfoType_); is(list)) {
        std::string name;
        // Without a selected entry the name stays empty, and the stored one is kept.
        if (list->getSelectedEntry() >= 0) {
            name = list->getSelectedPath();
            stripToFileName(name, true);
        }
        if (!name.empty() && name != shapeName(lfoType_)) {
            shapeName(lfoType_) = name;
            animate();
        }
    } else if (is(pointMods())) {
        displayNeedsRefresh_ = true;
    }
}

void LFOController::notify(const VstMessage& message)
{
    if (!message.isID("LFOEdit"))
        return;
    int64_t lfo = 0;
    int64_t type = 0;
    int64_t updateGraph = 0;
    // An edit counts only if all three fields are present, it names the LFO on show and it asks
    // for a redraw.
    if (!message.getInt("LFOID", lfo) || !message.getInt("LFOType", type) ||
        !message.getInt("UpdateGraph", updateGraph) || lfo != getModuleIndex() || updateGraph == 0)
        return;
    // A curve has to be fetched again from the processor, so it is marked stale; the path display
    // already points at the controller's own data and needs just its open flag and a redraw.
    if (type == kTypeCurve) {
        displayNeedsRefresh_ = true;
    } else if (type == kTypePath && pathDisplay_) {
        if (vst3::Parameter* open =
                controller_->getParameterObject(static_cast<vst3::ParamID>(kPathIsOpenTag)))
            open->setNormalized(controllerPath().isOpen ? 1. : 0.);
        pathDisplay_->invalid();
    }
}
