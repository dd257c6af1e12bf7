// Oscillator type changes, conversions and swaps, module resets and the noise sample's folder
// stepping.
#include "source/Controller/NorvaController.h"
#include "source/Controller/OscTypeBlocks.h"
#include "source/Core/Files/Files.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ScaledParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Keeps the controller's parameters in step when an oscillator changes type, is converted, swapped
// or reset. Each main oscillator has a parameter block per type, so a type change has to carry
// shared warp settings and modulation targets from the old block to the new one. Parameters are
// changed here, while messages through sender_ tell the processing side about conversions, swaps,
// resets and matrix changes. The shared modulation matrix is read to find the slots that point at
// the affected parameters.
constexpr int32_t kNumMainOscillators = 3;
constexpr int32_t kUnisonParamIndex = 24;
constexpr int32_t kOscillatorParamCount = 60;
constexpr int32_t kOpenUnisonSettingsTag = 1003;
constexpr int32_t kMaxUnison = 16;
constexpr int32_t kMaxSpectralUnison = 7;
constexpr int32_t kModSlotParamCount = 14;

// Blocks of the same type lie 1000 ids apart per oscillator: oscillator 2, index 5 is firstId +
// 2005. The index must therefore stay below 1000.
ParamID typeParamID(const osctypes::TypeBlock& block, int32_t osc, int32_t index)
{
    return block.firstId + static_cast<ParamID>(osc) * 1000 + static_cast<ParamID>(index);
}

bool isMainType(int32_t type)
{
    return type >= 0 && type < osctypes::kNumMainTypes;
}

// Whether a destination record's module type belongs to a module reset of `moduleType`.
bool destinationBelongsTo(const char* recordType, const char* moduleType)
{
    // Other modules need an exact name match. A reset of "Oscillator" also covers the records of
    // the type-specific modules listed below, since all of them belong to the same oscillator.
    if (std::strcmp(moduleType, "Oscillator") != 0)
        return std::strcmp(recordType, moduleType) == 0;
    for (const char* name :
         {"Oscillator", "WTOsc", "MultiSampleOsc", "SampleOsc", "GranularOsc", "SpectralOsc"})
        if (std::strcmp(recordType, name) == 0)
            return true;
    return false;
}

}  // namespace

// Returns -1 for an oscillator number out of range.
int32_t NorvaController::getOscillatorType(int32_t osc)
{
    return osc >= 0 && osc < kNumOscillators ? oscillatorType(osc) : -1;
}

// Changes only the range, not the normalized value, so the same normalized value can afterwards
// mean another voice count. Callers that want to keep the count must convert it themselves. The
// step count follows the range: with a minimum of 1, a maximum of 7 gives 6 steps.
void NorvaController::setUnisonMaximum(int32_t osc, int32_t maximum)
{
    auto* unison = dynamic_cast<ScaledParameter*>(
        getParameterObject(getParamIDFor("Oscillator", osc, kUnisonParamIndex)));
    if (!unison)
        return;
    unison->setMax(maximum);
    unison->getInfo().stepCount = maximum - static_cast<int32_t>(unison->getMin());
}

// Adapts the unison range to the new type and, if perform is set, carries the warp settings over.
// With perform off, parameters are only set locally and no edits go out.
void NorvaController::onOscillatorTypeChanged(int32_t osc, int32_t oldType, int32_t newType, bool perform)
{
    if (osc < 0 || osc >= kNumOscillators)
        return;
    const ParamID openUnison = getTemplateParamIDFor("Oscillator", osc, kOpenUnisonSettingsTag);
    if (getParameterObject(openUnison))
        setParamNormalized(openUnison, 0.0);

    const ParamID unisonId = getParamIDFor("Oscillator", osc, kUnisonParamIndex);
    if (auto* unison = dynamic_cast<ScaledParameter*>(getParameterObject(unisonId))) {
        // The voice count has to be read in plain form before the maximum changes, because the old
        // normalized value has another meaning in the new range. 12 voices become 7 on a switch to
        // the spectral type; 5 voices stay 5 but get a new normalized value.
        const double before = unison->getNormalized();
        const double voices = unison->toPlain(before);
        const int32_t maximum = newType == osctypes::kSpectral ? kMaxSpectralUnison : kMaxUnison;
        setUnisonMaximum(osc, maximum);
        const double after = unison->toNormalized(std::min(voices, static_cast<double>(maximum)));
        if (perform && after != before)
            setParamAndPerformEdit(unisonId, after);
        else
            unison->setNormalized(after);
        // Listeners are told even if the normalized value stayed equal, as the displayed range may
        // have moved.
        unison->changed();
    }
    if (perform)
        remapWarpModes(osc, oldType, newType);
}

// Position of a parameter in the list of modulation destinations, or -1 if it is not one.
int32_t NorvaController::destinationIndexOf(ParamID id) const
{
    const auto found = std::find(modDestinationIDs_.begin(), modDestinationIDs_.end(), id);
    return found == modDestinationIDs_.end() ? -1 : static_cast<int32_t>(found - modDestinationIDs_.begin());
}

// Does nothing unless the oscillator is a main one and both types are main types; the tables are
// indexed by type without further checks.
void NorvaController::remapWarpModes(int32_t osc, int32_t oldType, int32_t newType)
{
    using namespace osctypes;
    if (osc < 0 || osc >= kNumMainOscillators || !isMainType(oldType) || !isMainType(newType))
        return;
    const TypeBlock& from = kMainBlocks[oldType];
    const TypeBlock& to = kMainBlocks[newType];
    const std::pair<int32_t, int32_t> menus[] = {{kWarpMenu, kWarp}, {kWarpMenu2, kWarp2}};
    for (const auto& [menuIndex, amountIndex] : menus) {
        Parameter* oldMenu = getParameterObject(typeParamID(from, osc, menuIndex));
        Parameter* oldAmount = getParameterObject(typeParamID(from, osc, amountIndex));
        Parameter* newMenu = getParameterObject(typeParamID(to, osc, menuIndex));
        if (!oldMenu || !oldAmount || !newMenu)
            continue;
        const auto mode = static_cast<int32_t>(std::lround(oldMenu->toPlain(oldMenu->getNormalized())));
        // Modes below the offset belong to the old type alone and have no counterpart, so the new
        // type's menu and amount are left alone.
        if (mode < from.sharedWarpOffset)
            continue;
        const double amount = oldAmount->getNormalized();
        // Shared modes keep their place relative to each type's offset. With offsets 3 and 1, for
        // example, mode 5 becomes 5 - 3 + 1 = 3.
        setParamAndPerformEdit(newMenu->getInfo().id,
                               newMenu->toNormalized(mode - from.sharedWarpOffset + to.sharedWarpOffset));
        setParamAndPerformEdit(typeParamID(to, osc, amountIndex), amount);
    }

    const NorvaDSPSharedData* shared = sharedData_.get();
    if (!shared || !shared->modMatrix || !sender_)
        return;
    for (int32_t index : {kWarp, kWarp2, kWarpVar, kWarpVar2}) {
        const int32_t oldIndex = destinationIndexOf(typeParamID(from, osc, index));
        const int32_t newIndex = destinationIndexOf(typeParamID(to, osc, index));
        // A slot's position can be negative as well, so searching for -1 would match slots that do
        // not point at this parameter.
        if (oldIndex < 0)
            continue;
        for (int32_t slot = 0; slot < ModMatrix::kNumSlots; ++slot)
            if (shared->modMatrix->slotDestinationPosition(slot) == oldIndex)
                sender_->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::Destination, newIndex);
    }
}

// The source is taken to be the multisample type, whatever oscTypes_ holds. Without a sender
// nothing changes, so both sides keep the same type.
void NorvaController::convertToSampleOsc(int32_t osc)
{
    if (osc < 0 || osc >= kNumMainOscillators || !sender_)
        return;
    sender_->sendConvertOscType(osc, osctypes::kSample, 0);
    remapWarpModes(osc, osctypes::kMultiSample, osctypes::kSample);
    oscTypes_[static_cast<size_t>(osc)] = osctypes::kSample;
}

void NorvaController::convertToWavetableOsc(int32_t osc, int32_t loadType)
{
    if (osc < 0 || osc >= kNumMainOscillators || !sender_)
        return;
    sender_->sendConvertOscType(osc, osctypes::kWavetable, loadType);
    // The old type is read from oscTypes_ here, so the entry may only be overwritten afterwards.
    remapWarpModes(osc, oscTypes_[static_cast<size_t>(osc)], osctypes::kWavetable);
    oscTypes_[static_cast<size_t>(osc)] = osctypes::kWavetable;
}

// The unison maximum depends on the type and so moves with the module. The type entries of main
// oscillators are read anew after the swap message, and the host is asked to read values and
// titles again.
void NorvaController::swapModules(int32_t osc, int32_t otherOsc)
{
    if (osc < 0 || osc >= kNumOscillators || otherOsc < 0 || otherOsc >= kNumOscillators || !sender_)
        return;
    auto* first = dynamic_cast<ScaledParameter*>(
        getParameterObject(getParamIDFor("Oscillator", osc, kUnisonParamIndex)));
    auto* second = dynamic_cast<ScaledParameter*>(
        getParameterObject(getParamIDFor("Oscillator", otherOsc, kUnisonParamIndex)));
    if (first && second) {
        // Kept aside because the next call overwrites this oscillator's maximum.
        const auto firstMax = static_cast<int32_t>(first->getMax());
        setUnisonMaximum(osc, static_cast<int32_t>(second->getMax()));
        setUnisonMaximum(otherOsc, firstMax);
    }
    sender_->sendSwapModules(osc, otherOsc);
    for (int32_t n : {osc, otherOsc})
        if (n < kNumMainOscillators)
            oscTypes_[static_cast<size_t>(n)] = oscillatorType(n);
    raiseRestartFlags(kParamValuesChanged | kParamTitlesChanged);
}

// Sets the value locally without an edit to the host; unknown ids are ignored.
void NorvaController::resetToDefault(ParamID id)
{
    if (Parameter* parameter = getParameterObject(id))
        parameter->setNormalized(parameter->getInfo().defaultNormalizedValue);
}

// Only "Oscillator" has its parameters reset here. For other module types the work is the message
// to the processing side and the clearing of modulation slots that target the module.
void NorvaController::initModule(const char* moduleType, int32_t index)
{
    if (!moduleType || index < 0 || !sender_)
        return;
    if (std::strcmp(moduleType, "Oscillator") == 0) {
        if (index >= kNumOscillators)
            return;
        auto resetBlock = [&](const osctypes::TypeBlock& block, int32_t osc) {
            for (int32_t k = 0; k < block.count; ++k)
                resetToDefault(typeParamID(block, osc, k));
        };
        // A main oscillator resets its blocks of all types, not just the active one, so no old
        // settings reappear after a type change. Index 3 is noise and the remaining one sub; each
        // has a single block, hence oscillator 0 in the id.
        if (index < kNumMainOscillators)
            for (const osctypes::TypeBlock& block : osctypes::kMainBlocks)
                resetBlock(block, index);
        else
            resetBlock(index == 3 ? osctypes::kNoiseBlock : osctypes::kSubBlock, 0);
        for (int32_t k = 0; k < kOscillatorParamCount; ++k)
            resetToDefault(getParamIDFor("Oscillator", index, k));
        const ParamID openUnison = getTemplateParamIDFor("Oscillator", index, kOpenUnisonSettingsTag);
        if (getParameterObject(openUnison))
            setParamNormalized(openUnison, 0.0);
    }
    sender_->sendInitModule(moduleType, index);

    const NorvaDSPSharedData* shared = sharedData_.get();
    if (!shared || !shared->modMatrix)
        return;
    const auto& records = shared->modMatrix->destinationList();
    for (int32_t slot = 0; slot < ModMatrix::kNumSlots; ++slot) {
        const int32_t position = shared->modMatrix->slotDestinationPosition(slot);
        // The position is checked against the list because it can be negative or lie beyond the
        // records.
        if (position < 0 || static_cast<size_t>(position) >= records.size())
            continue;
        const ModMatrix::DestinationRecord& record = records[static_cast<size_t>(position)];
        if (record.moduleInstance != index || !destinationBelongsTo(record.moduleType, moduleType))
            continue;
        // Unlike the module's own parameters, the slot's parameters are reset through edits, so
        // the host learns of them. The assignment is then cleared by message.
        for (int32_t k = 0; k < kModSlotParamCount; ++k) {
            const ParamID id = getParamIDFor("ModSlot", slot, k);
            if (Parameter* parameter = getParameterObject(id))
                setParamAndPerformEdit(id, parameter->getInfo().defaultNormalizedValue);
        }
        sender_->sendModMatrixAssign(slot, 0, 0, -1);
    }
}

// Steps one file forward (1) or back (-1) from the current noise sample; other directions are
// refused. path is written only on success.
bool NorvaController::getPathToNextNoiseSampleInFolder(int32_t /*osc*/, int32_t direction, std::string& path)
{
    const NorvaDSPSharedData* shared = sharedData_.get();
    if (!shared || !shared->noiseSamplePath || (direction != 1 && direction != -1))
        return false;
    std::string candidate = shared->noiseSamplePath->read();
    if (candidate.empty())
        return false;
    // candidate is both the starting point and the result. Files not classified as audio are
    // stepped over.
    if (!getAdjacentFileInFolder(candidate, direction, [](const std::string& file) {
            return classifyWavetableFile(file) == kWavetableFileAudio;
        }))
        return false;
    path = std::move(candidate);
    return true;
}
