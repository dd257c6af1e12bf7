#include "source/DSP/Oscillators/OscState.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr const char* kNumTables = "NumTables";
constexpr const char* kUpdateMenu = "UpdateMenu";
constexpr const char* kSelectTableFromPath = "SelectTableFromPath";
constexpr const char* kUpdateRemap = "UpdateRemap";
constexpr const char* kGuessedFrameSize = "GuessedFrameSize";
constexpr const char* kWTEdit = "WTEdit";
constexpr const char* kNoiseOsc = "NoiseOsc";
constexpr const char* kOscLoadError = "OscLoadError";

// The wavetable warp modes that take another main slot as their modulator come in pairs: the
// first names the lower-numbered of the two other slots, the second the higher one.
constexpr int32_t kOtherSlotModePairs[] = {33, 39, 45, 51, 58, 64};

int32_t otherSlot(int32_t slot, int32_t entry)
{
    const int32_t first = slot == 0 ? 1 : 0;
    const int32_t second = slot == 2 ? 1 : 2;
    return entry == 0 ? first : second;
}

int32_t entryOf(int32_t slot, int32_t other)
{
    return otherSlot(slot, 0) == other ? 0 : 1;
}

// The mode for slot `to` that modulates from the slot `mode` named when it belonged to `from`;
// a mode naming `to` itself names `from` instead.
int32_t repointedWarpMode(int32_t mode, int32_t from, int32_t to)
{
    for (int32_t pair : kOtherSlotModePairs) {
        if (mode != pair && mode != pair + 1)
            continue;
        int32_t named = otherSlot(from, mode - pair);
        if (named == to)
            named = from;
        return pair + entryOf(to, named);
    }
    return mode;
}

}  // namespace

OscState::OscState(int32_t slot, OscSharedState* sharedState)
    : VellModule(oscillatorParamSpecs().data(), &OscillatorParamNames,
                 static_cast<int32_t>(oscillatorParamSpecs().size()), "Oscillator", slot),
      shared(sharedState)
{
    sliceMarkers_.fill(1.0);
    if (slot == kNoiseSlot) {
        noise_ = std::make_unique<NoiseOscState>(slot);
        if (shared && !shared->samplesFolder.empty())
            noise_->noisesFolder = getFolderWithSeparator(shared->samplesFolder) + kNoisesSubfolder;
    } else if (slot == kSubSlot) {
        sub_ = std::make_unique<SubOscState>(slot);
    } else {
        wt_ = std::make_unique<WTOscState>(slot);
        if (shared)
            wt_->tablesFolder = shared->tablesFolder;
    }
}

void OscState::getTypeStates(std::vector<VellModule*>& out) const
{
    for (VellModule* state : {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(noise_.get()),
                              static_cast<VellModule*>(sub_.get())})
        if (state)
            out.push_back(state);
}

VellModule* OscState::typeState(const char* name) const
{
    if (!name)
        return nullptr;
    for (VellModule* state : {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(noise_.get()),
                              static_cast<VellModule*>(sub_.get())})
        if (state && std::strcmp(state->typeName, name) == 0)
            return state;
    return nullptr;
}

int32_t OscState::slotKind() const
{
    if (instanceIndex == kNoiseSlot)
        return 5;
    if (instanceIndex == kSubSlot)
        return 6;
    return static_cast<int32_t>(param(kParamType).plain);
}

void OscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    setSliceMarkers(nullptr, 0);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->resetToDefaults(writer);
}

void OscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex);
    nlohmann::json& node = parent[key];
    if (sliceMarkerCount_ > 0)
        node["sliceMarkers"] =
            std::vector<double>(sliceMarkers_.begin(), sliceMarkers_.begin() + sliceMarkerCount_);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->toJson(node, false);
}

bool OscState::fromJson(const nlohmann::json& parent)
{
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    // The type decides how the rest reads, so it is set first.
    if (const auto pp = node.find("plainParams"); pp != node.end() && pp->is_object())
        if (const auto type = pp->find("kParamType"); type != pp->end()) {
            try {
                setParamNormalized(kParamType, readPlainMember(kParamType, *type), 0);
            } catch (const nlohmann::json::exception&) {
            }
        }
    bool ok = VellModule::fromJson(parent);
    setSliceMarkers(nullptr, 0);
    if (const auto markers = node.find("sliceMarkers"); markers != node.end()) {
        std::vector<double> values;
        bool valid = markers->is_array();
        if (valid)
            for (const auto& m : *markers) {
                if (!m.is_number()) {
                    valid = false;
                    break;
                }
                values.push_back(m.get<double>());
            }
        if (valid)
            setSliceMarkers(values.data(), int32_t(values.size()));
        ok = valid && ok;
    }
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states) {
        // A slot saved without a type state (older states) leaves it at its defaults.
        if (state->findJsonNode(node).is_null()) {
            const std::string key = state->typeName + std::to_string(state->instanceIndex);
            state->fromJson(nlohmann::json{{key, {{"plainParams", "default"}}}});
            continue;
        }
        ok = state->fromJson(node) && ok;
    }
    if (wt_) {
        const nlohmann::json& wtNode = wt_->findJsonNode(node);
        const bool ownPhases = wtNode.is_object() && wtNode.contains("storedPhasePos");
        if (const auto phases = node.find("storedPhasePos"); !ownPhases && phases != node.end())
            ok = wt_->readStoredPhases(*phases) && ok;
    }
    return ok;
}

void OscState::setSliceMarkers(const double* markers, int32_t count)
{
    const int32_t n = markers ? std::clamp(count, 0, kMaxSliceMarkers) : 0;
    for (int32_t i = 0; i < kMaxSliceMarkers; ++i) {
        const double v = i < n ? markers[i] : 1.0;
        sliceMarkers_[size_t(i)] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    sliceMarkerCount_ = n;
}

int32_t OscState::sliceIndexForNote(int32_t note) const
{
    const int32_t root = 12 * int32_t(std::lround(param(kParamSlicingRootNote).plain)) + 24;
    return note - root;
}

int32_t OscState::singleSliceNumber(double value) const
{
    return int32_t(std::lround(mapNormalizedToPlain(value, param(kParamSlicingSingleSlice).spec)));
}

double OscState::getSliceStart(int32_t note, double singleSliceValue, double startValue) const
{
    if (param(kParamSlicingEnabled).plain == 0.0)
        return startValue;
    const int32_t index = param(kParamSlicingPlaySingleSlice).plain != 0.0
                              ? singleSliceNumber(singleSliceValue) - 1
                              : sliceIndexForNote(note);
    if (index < 0 || index >= sliceMarkerCount_)
        return -1.0;
    return sliceMarkers_[size_t(index)];
}

double OscState::getSliceEnd(int32_t note, double playToEndValue, double endValue,
                             double singleSliceValue) const
{
    if (param(kParamSlicingEnabled).plain == 0.0 || playToEndValue >= 0.5)
        return endValue;
    const int32_t index = param(kParamSlicingPlaySingleSlice).plain != 0.0
                              ? singleSliceNumber(singleSliceValue)
                              : sliceIndexForNote(note) + 1;
    const double marker = index >= 0 && index < kMaxSliceMarkers ? sliceMarkers_[size_t(index)] : 1.0;
    return std::min(marker, endValue);
}

void OscState::getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const
{
    if (noise_)
        list.push_back(noise_->embedInfo());
    else if (wt_ && slotKind() == kOsc_WT)
        list.push_back(wt_->embedInfo());
    else
        list.emplace_back(0, false);
}

void OscState::consolidateContent()
{
    if (wt_)
        wt_->consolidateContent();
    if (noise_)
        noise_->consolidateContent();
}

void OscState::addLoadError(const OscLoadError& record)
{
    std::lock_guard<std::mutex> lock(loadErrorsMutex_);
    loadErrors_.push_back(record);
}

void OscState::sendPendingMessages(vst3::ComponentBase* processor)
{
    const int32_t slot = instanceIndex;
    if (wt_) {
        if (const int32_t frames = wt_->takeChangedFrameCount(); frames >= 0)
            OutgoingMessage(processor, msg::kWTOsc)
                .setInt(kNumTables, frames)
                .setInt(msg::kOscID, slot)
                .send();
        if (wt_->takeMenuUpdate())
            OutgoingMessage(processor, msg::kWTOsc)
                .setInt(msg::kOscID, slot)
                .setInt(kUpdateMenu, 1)
                .setInt(kSelectTableFromPath, wt_->selectTableFromPath() ? 1 : 0)
                .send();
        if (wt_->takeRemapChanged()) {
            OutgoingMessage(processor, msg::kWTOsc).setInt(msg::kOscID, slot).setInt(kUpdateRemap, 1).send();
            OutgoingMessage(processor, msg::kCurveEdit)
                .setModuleTypeString(wt_->typeName)
                .setInt(msg::kModuleID, slot)
                .setInt(msg::kShapeID, 0)
                .setInt(msg::kUpdateGraph, 1)
                .send();
        }
        if (const int32_t size = wt_->takeGuessedFrameSize(); size != 0)
            OutgoingMessage(processor, kWTEdit)
                .setInt(msg::kOscID, slot)
                .setInt(kGuessedFrameSize, size)
                .send();
    }
    if (noise_ && noise_->takeChanged())
        OutgoingMessage(processor, kNoiseOsc).setInt(msg::kOscID, slot).send();
    if (OscLoadError tableError; wt_ && wt_->takeLoadError(tableError))
        addLoadError(tableError);
    std::vector<OscLoadError> errors;
    {
        std::lock_guard<std::mutex> lock(loadErrorsMutex_);
        errors.swap(loadErrors_);
    }
    for (const OscLoadError& record : errors)
        OutgoingMessage(processor, kOscLoadError).setBinary(kOscLoadError, &record, sizeof record).send();
}

void OscState::repointWarpModes(int32_t fromSlot)
{
    if (!wt_ || fromSlot < 0 || fromSlot >= kNumMainSlots)
        return;
    for (int32_t index : {int32_t(WTOscState::kParamWarpMenu), int32_t(WTOscState::kParamWarpMenu2)}) {
        const ModuleParam& p = wt_->param(index);
        const int32_t mode = int32_t(std::lround(p.plain));
        const int32_t repointed = repointedWarpMode(mode, fromSlot, instanceIndex);
        if (repointed != mode)
            wt_->setParamNormalized(index, plainToNormalized(repointed, p.spec), 1);
    }
}

void OscState::copyFrom(const OscState& source)
{
    if (&source == this)
        return;
    copyParamsFrom(source);
    setSliceMarkers(source.sliceMarkers_.data(), source.sliceMarkerCount_);
    if (wt_ && source.wt_) {
        wt_->copyParamsFrom(*source.wt_);
        wt_->copyTableFrom(*source.wt_);
        repointWarpModes(source.instanceIndex);
    }
}

void OscState::swapOscillators(OscState& a, OscState& b)
{
    if (&a == &b)
        return;
    std::vector<double> aValues, bValues;
    a.getNormalizedValues(aValues);
    b.getNormalizedValues(bValues);
    for (int32_t i = 0; i < a.numParams(); ++i) {
        a.setParamNormalized(i, bValues[size_t(i)], 1);
        b.setParamNormalized(i, aValues[size_t(i)], 1);
    }
    std::swap(a.sliceMarkers_, b.sliceMarkers_);
    std::swap(a.sliceMarkerCount_, b.sliceMarkerCount_);
    if (a.wt_ && b.wt_) {
        a.wt_->getNormalizedValues(aValues);
        b.wt_->getNormalizedValues(bValues);
        for (int32_t i = 0; i < a.wt_->numParams(); ++i) {
            a.wt_->setParamNormalized(i, bValues[size_t(i)], 1);
            b.wt_->setParamNormalized(i, aValues[size_t(i)], 1);
        }
        a.wt_->swapTableWith(*b.wt_);
        a.repointWarpModes(b.instanceIndex);
        b.repointWarpModes(a.instanceIndex);
        a.wt_->notifyAllParams();
        b.wt_->notifyAllParams();
    }
    a.notifyAllParams();
    b.notifyAllParams();
}
