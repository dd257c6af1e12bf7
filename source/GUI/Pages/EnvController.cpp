#include "source/GUI/Pages/EnvController.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Core/Math/TempoDivision.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

using namespace vgui;

namespace {

constexpr int32_t kTimeTags[4] = {SkEnv::kAttack, SkEnv::kHold, SkEnv::kDecay, SkEnv::kRelease};
constexpr int32_t kNumDivisions = 46;
constexpr double kMaxSyncedSeconds = 32.;
constexpr int32_t kEnvelopeSourceOffset = 2;
constexpr const char* kScaledSuffix = " *";
// The graph's value text holds at most this many bytes.
constexpr size_t kInfoTextBytes = 49;

bool isTimeTag(int32_t tag)
{
    return tag == SkEnv::kAttack || tag == SkEnv::kHold || tag == SkEnv::kDecay || tag == SkEnv::kRelease;
}

// The division (0..46) nearest to a time at a tempo; a tie goes to the longer division.
int32_t nearestDivision(double seconds, double tempo)
{
    const auto length = [tempo](int32_t n) { return n <= 0 ? 0. : syncDivisionLength(n) * 240. / tempo; };
    for (int32_t n = 0; n <= kNumDivisions; ++n) {
        if (length(n) < seconds)
            continue;
        if (n == 0)
            return 0;
        return seconds - length(n - 1) < length(n) - seconds ? n - 1 : n;
    }
    return kNumDivisions;
}

}  // namespace

EnvController::EnvController(IController* parent, INorvaController* controller,
                             const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, kModuleType, 0, description, runLoop)
{
    listenForParamChanges(nullptr, kSelectedEnvID, true);
    listenForParamChanges(nullptr, kEnvGridShowsBeatsID, true);
    listenForParamChanges(nullptr, kEnvTimeScalingID, true);
    listenToEnvelopes();
}

EnvController::~EnvController() = default;

std::vector<int32_t> EnvController::tagsForEnvelopeHandle(int32_t handle)
{
    switch (handle) {
    case 0:
        return {SkEnv::kStart};
    case 1:
        return {SkEnv::kAttack};
    case 2:
        return {SkEnv::kHold};
    case 3:
        return {SkEnv::kDecay, SkEnv::kSustain};
    case 4:
        return {SkEnv::kRelease, SkEnv::kEnd};
    case EnvelopeDisplay::kAttackCurve:
        return {SkEnv::kCurve1};
    case EnvelopeDisplay::kDecayCurve:
        return {SkEnv::kCurve2};
    case EnvelopeDisplay::kReleaseCurve:
        return {SkEnv::kCurve3};
    default:
        return {};
    }
}

// --- Parameters of the four envelopes ------------------------------------------------------------

vst3::ParamID EnvController::envelopeParamID(int32_t envelope, int32_t tag)
{
    return controller_->getParamIDFor(kModuleType, envelope, tag);
}

double EnvController::envelopeValue(int32_t envelope, int32_t tag)
{
    vst3::Parameter* parameter = controller_->getParameterObject(envelopeParamID(envelope, tag));
    return parameter ? parameter->getNormalized() : 0.;
}

double EnvController::tempo() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    return shared && shared->status && shared->status->tempo > 0. ? shared->status->tempo : 120.;
}

double EnvController::stageSeconds(int32_t envelope, int32_t tag, double value)
{
    return timeParamToSeconds(tag, value, envelopeValue(envelope, SkEnv::kBeatSync) >= 0.5, tempo());
}

void EnvController::listenToEnvelopes()
{
    for (int32_t envelope = 0; envelope < kNumEnvelopes; ++envelope)
        for (int32_t tag = 0; tag <= SkEnv::kBeatSync; ++tag) {
            if (tag == SkEnv::kTimingScale || (envelope == 0 && (tag == SkEnv::kStart || tag == SkEnv::kEnd)))
                continue;
            const vst3::ParamID id = envelopeParamID(envelope, tag);
            if (id != kNoParamID && !getControlMaps().count(id))
                listenForParamChanges(nullptr, id, true);
        }
}

void EnvController::selectEnvelope(int32_t envelope)
{
    envelope = std::clamp(envelope, 0, kNumEnvelopes - 1);
    if (envelope != getModuleIndex()) {
        setModuleIndex(envelope);
        // Rebinding keeps only the parameters a control shows; the others are followed again.
        listenToEnvelopes();
    }
    if (display_) {
        display_->selectedEnvelope = envelope;
        display_->graphDirty = true;
        display_->invalid();
    }
    refresh_ = true;
}

// --- Views ---------------------------------------------------------------------------------------

CView* EnvController::verifyView(CView* view, const UIAttributes& attributes,
                                 const UIDescription* description)
{
    if (dynamic_cast<EnvelopeDisplay*>(view) && registerView(view, display_)) {
        for (vst3::ParamID id : {kSelectedEnvID, kEnvGridShowsBeatsID})
            if (vst3::Parameter* parameter = controller_->getParameterObject(id))
                onParameterChanged(static_cast<int32_t>(id), parameter->getNormalized(), parameter);
    } else if (auto* time = dynamic_cast<DraggableParamDisplay*>(view); time && isTimeTag(time->getTag())) {
        if (std::find(timeDisplays_.begin(), timeDisplays_.end(), time) == timeDisplays_.end())
            timeDisplays_.push_back(time);
        time->textSuffix = timeScaling_ != 100 ? kScaledSuffix : nullptr;
    }
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

void EnvController::viewAttached(CView* view)
{
    if (view == display_)
        refresh_ = true;
}

void EnvController::onViewWillDelete(CView* view)
{
    timeDisplays_.erase(std::remove(timeDisplays_.begin(), timeDisplays_.end(), view), timeDisplays_.end());
}

void EnvController::updateTimeSuffixes()
{
    const char* suffix = timeScaling_ != 100 ? kScaledSuffix : nullptr;
    for (DraggableParamDisplay* time : timeDisplays_)
        if (time->textSuffix != suffix) {
            time->textSuffix = suffix;
            time->invalid();
        }
}

// --- Edits ---------------------------------------------------------------------------------------

void EnvController::valueChanged(CControl* control)
{
    if (display_ && control == display_) {
        dragHandle(*display_);
        return;
    }
    const auto tag = static_cast<vst3::ParamID>(control->getTag());
    if (tag == kEnvZoomID || tag == kEnvZoomNormalizingID) {
        if (vst3::Parameter* parameter = controller_->getParameterObject(tag))
            parameter->setNormalized(control->getValueNormalized());
        refresh_ = true;
        return;
    }
    if (getParamIdForTag(control->getTag()) == getParamIdForTag(SkEnv::kBeatSync))
        convertTimesForBeatSync(control->getValue() != 0.f);
    NorvaModuleSubController::valueChanged(control);
}

void EnvController::dragHandle(EnvelopeDisplay& display)
{
    const int32_t h = display.dragHandle;
    if (h < 0)
        return;
    const int32_t k = display.hoverHandle;
    const int32_t envelope = getModuleIndex();
    static constexpr int32_t kTimeOfHandle[5] = {-1, SkEnv::kAttack, SkEnv::kHold, SkEnv::kDecay,
                                                 SkEnv::kRelease};
    static constexpr int32_t kLevelOfHandle[5] = {SkEnv::kStart, -1, -1, SkEnv::kSustain, SkEnv::kEnd};
    static constexpr int32_t kCurveOfHandle[4] = {SkEnv::kCurve1, -1, SkEnv::kCurve2, SkEnv::kCurve3};
    if (h <= 4) {
        const int32_t time = kTimeOfHandle[h];
        if (k >= 1 && k <= 4 && time >= 0) {
            const auto moved =
                static_cast<float>(display.dragDeltaX * 2.3 / (display.graphWidth * display.zoom()));
            const auto v = static_cast<float>(envelopeValue(envelope, time));
            const float s = v * v * v + moved;
            const float value = s > 0.f ? std::pow(s, 0.33333334f) : 0.f;
            setParamNormalized(time, std::clamp(static_cast<double>(value), 0., 1.));
        }
        const int32_t level = kLevelOfHandle[h];
        if (level >= 0 && (k == 3 || (envelope > 0 && (k == 0 || k == 4)))) {
            const double height = display.graphHeight > 0. ? display.graphHeight : 1.;
            setParamNormalized(level, std::clamp(1. - display.dragPoint.y / height, 0., 1.));
        }
    } else if (h >= EnvelopeDisplay::kAttackCurve && h <= EnvelopeDisplay::kReleaseCurve) {
        const int32_t curve = kCurveOfHandle[h - EnvelopeDisplay::kAttackCurve];
        if (curve >= 0)
            setParamNormalized(
                curve, std::clamp(1. - display.curves[display.selected()][h - EnvelopeDisplay::kAttackCurve],
                                  0., 1.));
    }
    refresh_ = true;
}

void EnvController::controlBeginEdit(CControl* control)
{
    if (display_ && control == display_) {
        for (int32_t tag : tagsForEnvelopeHandle(display_->dragHandle))
            controller_->beginEdit(getParamIdForTag(tag));
        return;
    }
    NorvaModuleSubController::controlBeginEdit(control);
}

void EnvController::controlEndEdit(CControl* control)
{
    if (display_ && control == display_) {
        for (int32_t tag : tagsForEnvelopeHandle(display_->dragHandle))
            controller_->endEdit(getParamIdForTag(tag));
        return;
    }
    NorvaModuleSubController::controlEndEdit(control);
}

void EnvController::convertTimesForBeatSync(bool on)
{
    const double beats = tempo();
    const auto& specs = envParamSpecs();
    for (int32_t tag : kTimeTags) {
        vst3::Parameter* parameter = parameterForTag(tag);
        if (!parameter)
            continue;
        const double v = std::clamp(parameter->getNormalized(), 0., 1.);
        const ModuleParamSpec& spec = specs[static_cast<size_t>(tag)];
        double value = 0.;
        if (on) {
            const double seconds = spec.maxValue * std::pow(v, 5.);
            value = nearestDivision(seconds, beats) / static_cast<double>(kNumDivisions);
        } else {
            const auto n = static_cast<int32_t>(std::floor(v * kNumDivisions + 0.5));
            const double seconds = std::clamp(syncDivisionLength(n) * 240. / beats, 0., kMaxSyncedSeconds);
            value = std::clamp(plainToNormalized(seconds, spec), 0., 1.);
        }
        const vst3::ParamID id = parameter->getInfo().id;
        controller_->beginEdit(id);
        setParamNormalized(tag, value);
        controller_->endEdit(id);
    }
}

// --- Parameter changes ---------------------------------------------------------------------------

void EnvController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (id == kSelectedEnvID) {
        if (parameter)
            selectEnvelope(static_cast<int32_t>(std::lround(parameter->toPlain(normalized))));
    } else if (id == kEnvZoomNormalizingID) {
        if (display_) {
            const bool fit = normalized > 0.;
            const bool wasFitting = display_->fitToWidth;
            display_->fitToWidth = fit;
            if (wasFitting && !fit)
                fitZoomToEnvelope();
        }
        refresh_ = true;
    } else if (id == kEnvZoomID) {
        if (display_) {
            const double z = 0.970299 * std::pow(1. - normalized, 3.);
            display_->timeZoom = 256. * std::clamp(z, 0., 2.) + 2.56;
        }
        refresh_ = true;
    } else if (id == kEnvGridShowsBeatsID) {
        if (display_) {
            const bool beats = normalized != 0.;
            if (display_->beatGrid != beats) {
                display_->beatGrid = beats;
                display_->createBG();
                display_->graphDirty = true;
                display_->setDirty();
            }
        }
    } else if (id == kEnvTimeScalingID) {
        if (parameter)
            timeScaling_ = static_cast<int32_t>(std::lround(parameter->toPlain(normalized)));
        updateTimeSuffixes();
    } else {
        const char* type = parameter ? controller_->getModuleTypeName(id) : nullptr;
        const bool ownEnvelope = type && std::string_view(type) == kModuleType &&
                                 controller_->getModuleIndex(id) == getModuleIndex();
        const int32_t index = ownEnvelope ? controller_->getModuleParamIndex(id) : -1;
        if (index >= SkEnv::kAttack && index <= SkEnv::kRelease)
            showValueText(index);
        if (!display_ || display_->dragHandle < 1)
            refresh_ = true;
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void EnvController::showValueText(int32_t tag)
{
    if (!display_)
        return;
    std::string text = getParamTitle(tag) + ": " + getParamValueText(tag) + getParamUnits(tag);
    display_->infoText = text.substr(0, vst3::utf8CutLength(text, kInfoTextBytes));
    display_->infoCountdown = kInfoTicks;
}

void EnvController::fitZoomToEnvelope()
{
    const int32_t envelope = getModuleIndex();
    double total = 0.;
    for (int32_t tag : kTimeTags)
        total += stageSeconds(envelope, tag, envelopeValue(envelope, tag));
    // An envelope of no length keeps the zoom it has.
    if (!(total > 0.))
        return;
    const double l = std::clamp(0.125 / total - 0.01, 0., 2.);
    const double zoom = std::clamp(1. - std::cbrt(l) / 0.99, 0., 1.);
    if (vst3::Parameter* parameter = controller_->getParameterObject(kEnvZoomID))
        parameter->setNormalized(zoom);
}

std::string EnvController::getParamHintText(CControl* control)
{
    std::string hint = NorvaModuleSubController::getParamHintText(control);
    if (isTimeTag(control->getTag()) && timeScaling_ != 100)
        hint += " (scaled " + std::to_string(timeScaling_) + "%)";
    return hint;
}

// --- Timer ---------------------------------------------------------------------------------------

void EnvController::updateEnvelopeDisplay()
{
    if (!display_)
        return;
    const double beats = tempo();
    for (int32_t e = 0; e < kNumEnvelopes; ++e) {
        const double values[11] = {e == 0 ? 0. : envelopeValue(e, SkEnv::kStart),
                                   stageSeconds(e, SkEnv::kAttack, envelopeValue(e, SkEnv::kAttack)),
                                   stageSeconds(e, SkEnv::kHold, envelopeValue(e, SkEnv::kHold)),
                                   stageSeconds(e, SkEnv::kDecay, envelopeValue(e, SkEnv::kDecay)),
                                   envelopeValue(e, SkEnv::kSustain),
                                   stageSeconds(e, SkEnv::kRelease, envelopeValue(e, SkEnv::kRelease)),
                                   e == 0 ? 0. : envelopeValue(e, SkEnv::kEnd),
                                   envelopeValue(e, SkEnv::kCurve1),
                                   envelopeValue(e, SkEnv::kCurve2),
                                   envelopeValue(e, SkEnv::kCurve3),
                                   beats};
        display_->updateNodePositions(e, values);
    }
    display_->graphDirty = true;
    display_->invalid();
}

void EnvController::updatePlayPositions(bool& changed)
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const NorvaDSPStatus* status = shared ? shared->status : nullptr;
    const double rate = status ? status->sampleRate.load(std::memory_order_relaxed) : 44100.;
    const int32_t notes = status ? status->activeVoices : 0;
    double c = 0.03125 / (rate > 0. ? rate : 44100.);
    if (notes > 0) {
        vst3::Parameter* scaling = controller_->getParameterObject(kEnvTimeScalingID);
        const double g = scaling ? scaling->getNormalized() : 0.5;
        // The envelopes run their stages at the rate times their timing scale, 100^g / 10.
        c = c * 10. / std::pow(100., g);
    }
    const double beats = tempo();
    for (int32_t e = 0; e < kNumEnvelopes; ++e) {
        const double position =
            notes > 0 && status
                ? c * status->envelopePositions[static_cast<size_t>(e)].load(std::memory_order_relaxed)
                : -1.;
        const bool synced = envelopeValue(e, SkEnv::kBeatSync) >= 0.5;
        double total = 0.;
        for (int32_t tag : kTimeTags)
            total += timeParamToSeconds(
                tag, controller_->getModulatedParamValue(envelopeParamID(e, tag), false), synced, beats);
        const double length = std::max(0.03125 * total, 0.0001);
        const auto index = static_cast<size_t>(e);
        if (display_->playPositions[index] != position || display_->timeSpan[index] != length) {
            display_->playPositions[index] = position;
            display_->timeSpan[index] = length;
            changed = true;
        }
    }
}

void EnvController::updateModulationRanges(bool& changed)
{
    const int32_t envelope = getModuleIndex();
    static constexpr int32_t kTagOfRecord[5] = {SkEnv::kCurve1, SkEnv::kCurve2, SkEnv::kCurve3, SkEnv::kStart,
                                                SkEnv::kEnd};
    const int32_t records = envelope == 0 ? 3 : 5;
    EnvelopeDisplay::ModRanges ranges{};
    std::array<vst3::ParamID, 5> ids{};
    for (int32_t r = 0; r < records; ++r) {
        ids[static_cast<size_t>(r)] = envelopeParamID(envelope, kTagOfRecord[r]);
        const double value = envelopeValue(envelope, kTagOfRecord[r]);
        ranges[static_cast<size_t>(r)] = {
            value, value, controller_->getModulatedParamValue(ids[static_cast<size_t>(r)], false)};
    }
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const vst3::ParamID destination = controller_->getModSlotDestinationID(slot);
        if (destination == kNoParamID)
            continue;
        const auto found = std::find(ids.begin(), ids.begin() + records, destination);
        if (found == ids.begin() + records)
            continue;
        const auto normalized = [this, slot](int32_t index) {
            vst3::Parameter* parameter = controller_->getParameterObject(modSlotParamID(slot, index));
            return parameter ? parameter->getNormalized() : 0.;
        };
        const double m = (2. * normalized(kModSlotAmount) - 1.) * normalized(kModSlotOut);
        EnvelopeDisplay::ModRange& range = ranges[static_cast<size_t>(found - ids.begin())];
        if (normalized(kModSlotBipolar) >= 0.5) {
            range.from -= m / 2.;
            range.to += m / 2.;
        } else if (m >= 0.) {
            range.to += m;
        } else {
            range.from += m;
        }
    }
    if (display_->setNodeValues(ranges)) {
        display_->setDirty();
        changed = true;
    }
}

void EnvController::animate()
{
    if (!display_)
        return;
    bool changed = false;
    if (refresh_) {
        refresh_ = false;
        updateEnvelopeDisplay();
    }
    if (display_->infoCountdown > 0 && --display_->infoCountdown == 0)
        changed = true;
    updatePlayPositions(changed);
    updateModulationRanges(changed);
    if (changed)
        display_->invalid();
}

void EnvController::updateEnvelopeUseMarks()
{
    if (!display_)
        return;
    std::array<bool, kNumEnvelopes> used{true, false, false, false};
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting routing = modSlotRouting(shared, slot);
        if (routing.main == 0)
            continue;
        for (int32_t source : {routing.main, routing.aux})
            if (source >= kEnvelopeSourceOffset && source < kEnvelopeSourceOffset + kNumEnvelopes)
                used[static_cast<size_t>(source - kEnvelopeSourceOffset)] = true;
    }
    if (display_->shownEnvelopes != used) {
        display_->shownEnvelopes = used;
        display_->graphDirty = true;
        display_->invalid();
    }
}

// --- Menus, drops and tooltips -------------------------------------------------------------------

int32_t EnvController::modulatedTagOfHandle(int32_t handle) const
{
    const bool levels = getModuleIndex() > 0;
    switch (handle) {
    case 0:
        return levels ? SkEnv::kStart : -1;
    case 4:
        return levels ? SkEnv::kEnd : -1;
    case EnvelopeDisplay::kAttackCurve:
        return SkEnv::kCurve1;
    case EnvelopeDisplay::kDecayCurve:
        return SkEnv::kCurve2;
    case EnvelopeDisplay::kReleaseCurve:
        return SkEnv::kCurve3;
    default:
        return -1;
    }
}

COptionMenu* EnvController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    if (!display_ || view != display_)
        return NorvaModuleSubController::createContextMenu(view, where, buttons);
    CPoint local = where;
    display_->frameToLocal(local);
    local.offset(-display_->getViewSize().left, -display_->getViewSize().top);
    const int32_t handle = display_->hitTestNode(local);
    const int32_t tag = modulatedTagOfHandle(handle);
    auto* menu = new VellOptionMenu();
    if (tag >= 0) {
        const vst3::ParamID id = getParamIdForTag(tag);
        std::set<int32_t> used;
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
            const int32_t source = modSlotRouting(shared, slot).main;
            if (source != 0 && controller_->getModSlotDestinationID(slot) == id)
                used.insert(source);
        }
        auto* sources = new VellOptionMenu(vgui::kMultipleCheckStyle);
        createModSourceMenu(sources, id, used, {}, {}, [this, used, id](int32_t source) {
            if (used.count(source))
                removeModulators(source, id);
            else
                assignModSourceToTag(source, id);
        });
        const bool curve = handle >= EnvelopeDisplay::kAttackCurve;
        menu->addEntry(sources, curve ? "Modulate Curve" : "Modulate Value");
        sources->forget();
        auto* remove = new LambdaMenuItem("Remove Modulation(s)", [this, id] { removeModulators(-1, id); });
        remove->setEnabled(!used.empty());
        menu->addEntry(remove);
        return menu;
    }
    auto* grid = new VellOptionMenu(vgui::kMultipleCheckStyle);
    vst3::Parameter* beats = controller_->getParameterObject(kEnvGridShowsBeatsID);
    const double shown = beats ? beats->toPlain(beats->getNormalized()) : 0.;
    INorvaController* controller = controller_;
    const char* titles[2] = {"Time", "Beats"};
    for (int32_t choice = 0; choice < 2; ++choice) {
        auto* item = new LambdaMenuItem(titles[choice], [controller, choice] {
            if (vst3::Parameter* parameter = controller->getParameterObject(kEnvGridShowsBeatsID))
                parameter->setNormalized(parameter->toNormalized(choice));
        });
        item->setChecked(shown == choice);
        grid->addEntry(item);
    }
    menu->addEntry(grid, "Grid");
    grid->forget();
    addToggleMenuItem(menu, "Legato Inverted", SkEnv::kLegatoInverted, -1, nullptr);
    return menu;
}

bool EnvController::onDrop(CView* view, DragEventData data)
{
    if (!display_ || view != display_ || display_->dropHandle == EnvelopeDisplay::kNoHandle)
        return NorvaModuleSubController::onDrop(view, data);
    const int32_t tag = modulatedTagOfHandle(display_->dropHandle);
    const int32_t source = getDraggedModSource(data.drag);
    if (tag < 0 || source < 0)
        return NorvaModuleSubController::onDrop(view, data);
    assignModSourceToTag(source, getParamIdForTag(tag));
    if (source >= kEnvelopeSourceOffset && source < kEnvelopeSourceOffset + kNumEnvelopes) {
        setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID),
                           getModuleIndex() + kEnvelopeSourceOffset);
        setParamPlainValue(static_cast<int32_t>(kSelectedEnvID), getModuleIndex());
    } else {
        showModSourceTab(data);
    }
    return true;
}

bool EnvController::showTooltip(CControl* control)
{
    auto* own = dynamic_cast<VellControlBase*>(control);
    return own && own->getKind() != 0 && NorvaModuleSubController::showTooltip(control);
}
