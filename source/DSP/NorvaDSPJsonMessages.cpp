// "AddToJson" and "LoadJson": the controller reads and writes whole sounds, single modules,
// effects and point curves as JSON values it owns, addressed by "JsonPtr".
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/OscillatorStorageForLoads.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/DSP/Voices/VoiceFilterSets.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"

#include <memory>
#include <string_view>

using nlohmann::json;

namespace {

// Routes a message by module type, data type and id to the object that writes itself into the
// sender's JSON or reads itself back from it. Both directions share the effect addressing of
// rackOfEffect, and curves take their own path through writeShapeJson and loadShapeJson. Loads
// check or read what they can before touching live state. Presets and oscillators also prepare
// buffers first and take the message lock only if the caller does not already hold it. A load that
// succeeds is answered with "Changed"; one that is refused or throws returns false, so the message
// is not marked as an edit.
constexpr const char* kPresetData = "NorvaPreset";
constexpr const char* kEffectData = "NorvaFX";
constexpr const char* kShapeData = "VellShape";
constexpr const char* kShapeKey = "LFO";

// "FXRack" is excluded because it names the container: its id is a rack number, not the combined
// rack and position used for single effects.
bool isEffectType(std::string_view type)
{
    return type.starts_with("FX") && type != "FXRack";
}

}  // namespace

// The effect of id rack × 100 + position, or null when the rack or the position is out of range.
static FXRack* rackOfEffect(const std::array<FXRack*, 3>& racks, int32_t id, int32_t& position)
{
    // Id 203 is position 3 in rack 2, and 300 is refused because there are three racks. Negative
    // ids must be refused first, as -5 / 100 is 0 and would pass as rack 0. The position is
    // written even when it turns out to lie past the rack's last entry.
    if (id < 0 || id / 100 >= static_cast<int32_t>(racks.size()))
        return nullptr;
    FXRack* rack = racks[static_cast<size_t>(id / 100)];
    position = id % 100;
    return position < rack->entryCount() ? rack : nullptr;
}

void NorvaDSP::sendChanged(const std::string& type, int32_t id, int32_t shape)
{
    OutgoingMessage message(this, "Changed");
    message.setString(msg::kModuleTypeString, type.c_str());
    message.setInt(msg::kModuleID, id).setInt(msg::kShapeID, shape).send();
}

// --- AddToJson -----------------------------------------------------------------------------------

void NorvaDSP::onAddToJson(const VstMessage& message, MessageOutcome&)
{
    handleAddToJson(message);
}

void NorvaDSP::onLoadJson(const VstMessage& message, MessageOutcome& outcome)
{
    // A refused or failed load reports no edit.
    outcome.edited = handleLoadJson(message);
}

void NorvaDSP::handleAddToJson(const VstMessage& message)
{
    std::string type;
    std::string dataType;
    int32_t id = 0;
    // The value belongs to the sender and is filled in place. Type, data type, id and pointer are
    // all required; without one of them the sender's value stays untouched.
    auto* out = message.claimAs<json>(msg::kJsonPtr, AddressKind::Json);
    if (!message.getString(msg::kModuleTypeString, type) || !message.getString(msg::kDataType, dataType) ||
        !message.getInt32(msg::kModuleID, id) || !out)
        return;
    // Optional fields keep these defaults when the message lacks them; -1 stands for no shape.
    int32_t shape = -1;
    message.getInt32(msg::kShapeID, shape);
    int64_t noIdFlag = 0;
    message.getInt(msg::kNoID, noIdFlag);
    const bool noID = noIdFlag != 0;
    const std::array<FXRack*, 3> racks{racks_[0].get(), racks_[1].get(), racks_[2].get()};
    try {
        if (type == "Global" && id == 0) {
            toJson(*out, false);
        } else if (type == "FXRack") {
            if (id >= 0 && id < kNumRacks)
                racks_[static_cast<size_t>(id)]->toJson(*out, noID);
        } else if (dataType == kShapeData) {
            // Tested before the effect branch, so an "FXDistortion" request for shape data gets
            // one curve rather than the whole effect.
            writeShapeJson(type, id, shape, *out);
        } else if (dataType == kEffectData || isEffectType(type)) {
            int32_t position = 0;
            if (FXRack* rack = rackOfEffect(racks, id, position))
                rack->moduleToJson(*out, position);
        } else if (type == "VoicePanel") {
            // The qualified call runs the base class writer even if the panel has an override.
            voicePanel_->VellModule::toJson(*out, false);
        } else if (type == "Oscillator") {
            if (id >= 0 && id < OscState::kNumSlots)
                oscillators_[static_cast<size_t>(id)]->toJson(*out, noID);
        } else if (type == "VoiceFilter") {
            if (id >= 0 && id < kNumFilters)
                filters_[static_cast<size_t>(id)]->toJson(*out, noID);
        }
    } catch (...) {
        // The sender's value may hold part of the module; nothing here changed.
    }
}

// Finds the live curve for the type and id, then writes it under the shape key. The shape index
// matters only for mod slots and distortion, which have two curves each; the other types have one
// and ignore it. Returns false, with the output unchanged, when nothing matches.
bool NorvaDSP::writeShapeJson(const std::string& type, int32_t id, int32_t shape, json& out)
{
    const LFOCurveData* curve = nullptr;
    // LFO curves are written with a false linear default and the others with true. loadShapeJson
    // passes the same value for each type, so the two must be changed together.
    bool linearDefault = true;
    if (type == "LFO" && id >= 0 && id < kNumLFOs) {
        curve = &lfos_[static_cast<size_t>(id)]->curve;
        linearDefault = false;
    } else if (type == "WTOsc" && id >= 0 && id < OscState::kNumMainSlots) {
        curve = &oscillators_[static_cast<size_t>(id)]->wavetable()->remapCurve();
    } else if (type == "SpectralOsc" && id >= 0 && id < OscState::kNumMainSlots) {
        curve = &oscillators_[static_cast<size_t>(id)]->spectralState()->filterCurve();
    } else if (type == "ModSlot" && id >= 0 && id < ModMatrix::kNumSlots && (shape == 0 || shape == 1)) {
        curve = &matrix_->slot(id).curve(shape);
    } else if (type == "FXDistortion" && (shape == 0 || shape == 1)) {
        int32_t position = 0;
        const std::array<FXRack*, 3> racks{racks_[0].get(), racks_[1].get(), racks_[2].get()};
        if (FXRack* rack = rackOfEffect(racks, id, position))
            if (DistortionCurves* curves = rack->distortionCurves(position))
                curve = &curves->curves[shape];
    }
    if (!curve)
        return false;
    // A value that is not an object is replaced; an object keeps its other keys.
    if (!out.is_object())
        out = json::object();
    curveToJson(*curve, out[kShapeKey], linearDefault);
    return true;
}

// --- LoadJson ------------------------------------------------------------------------------------

bool NorvaDSP::handleLoadJson(const VstMessage& message)
{
    std::string type;
    int32_t id = 0;
    const auto* in = message.claimAs<json>(msg::kJsonPtr, AddressKind::Json);
    if (!message.getInt32(msg::kModuleID, id) || !message.getString(msg::kModuleTypeString, type) || !in)
        return false;
    int32_t shape = -1;
    message.getInt32(msg::kShapeID, shape);
    std::string dataType;
    message.getString(msg::kDataType, dataType);
    // Shared by the branches that read an optional switch. It stays 0, meaning off, if the message
    // lacks the field.
    int64_t flag = 0;
    try {
        bool loaded = false;
        if (dataType == kPresetData && type == "Global" && id == 0) {
            message.getInt(msg::kClearBuffers, flag);
            loaded = loadPresetJson(*in, flag != 0);
        } else if (dataType == kShapeData && shape != -1) {
            loaded = loadShapeJson(type, id, shape, *in);
        } else if (type == "VoicePanel") {
            // Defaults go in first, so that no earlier setting remains for a parameter the
            // document does not set.
            voicePanel_->setAllToDefault(0);
            voicePanel_->fromJson(*in);
            queueModuleParams(voicePanel_.get());
            loaded = true;
        } else if (isEffectType(type)) {
            int32_t position = 0;
            const std::array<FXRack*, 3> racks{racks_[0].get(), racks_[1].get(), racks_[2].get()};
            if (FXRack* rack = rackOfEffect(racks, id, position)) {
                rack->moduleFromJson(*in, position);
                // The curves are rendered after the read, since they depend on the points just
                // loaded.
                rack->renderDistortionCurves();
                loaded = true;
            }
        } else if (type == "Oscillator") {
            message.getInt(msg::kCustomEdited, flag);
            loaded = loadOscillatorJson(id, *in, flag != 0);
        } else if (type == "VoiceFilter") {
            loaded = loadVoiceFilterJson(id, *in);
        }
        // Sent only after a complete load; an exception in any branch skips it and ends in the
        // catch below.
        if (loaded)
            sendChanged(type, id, shape);
        return loaded;
    } catch (...) {
        return false;
    }
}

bool NorvaDSP::loadPresetJson(const json& preset, bool clearBuffers)
{
    // An empty refusal means that the document is accepted as a preset.
    if (!refusalOf(preset, false).empty())
        return false;
    // Everything that reads the preset alone runs before the engine is held.
    json document = preset;
    // The migration edits the document, so it works on a copy of the sender's value, and the
    // damage check then sees the migrated form.
    migrateOscillatorWarpParams(document);
    if (const std::string error = findSoundDocumentError(document); !error.empty()) {
        postAlert("Unable to Load Preset", "The preset is damaged: %s", error.c_str());
        return false;
    }
    SoundClips clips;  // the replaced clips are freed after the flag is released
    try {
        clips = SoundClips::read(document);
    } catch (const std::exception& e) {
        postAlert("Unable to Load Preset", "The preset is damaged: a clip cannot be read: %s", e.what());
        return false;
    }
    prepareOscillatorBuffersFor(*this, document);
    preparePointShapesFor(*this, document);
    // The caller may already hold the lock. Only a lock taken here is released here, otherwise the
    // caller would lose its own halfway through.
    const bool took = !holdsMessageLock();
    if (took)
        processMessagesLocked();
    // Taken under the lock and before the first change, so it matches the state that a failed load
    // has to return to.
    const json snapshot = statePayload();
    bool ok = true;
    presetLoading_ = true;
    try {
        applySound(document, nullptr, &clips);
    } catch (const std::exception& e) {
        ok = false;
        postAlert("Unable to Load Preset", "The preset is damaged: %s", e.what());
    }
    if (!ok) {
        // A failure halfway leaves a mix of old and new sound, so the snapshot is applied over it.
        // If that throws as well, the error is dropped so that the loading flag is still cleared
        // and the lock released.
        try {
            applySound(snapshot);
        } catch (...) {
        }
    }
    presetLoading_ = false;
    if (ok) {
        const double master = param(kParamMasterVolume).normalized;
        const double direct = param(kParamDirectVol).normalized;
        // Sets the gain itself, where the parameter's own case sets only a target. The direct gain
        // likewise gets its current and target values together, so neither moves on from the
        // previous preset's level.
        outputStage_.setGain(OutputStage::gainForLevel(master));
        directGain_ = directGainTarget_ = OutputStage::gainForLevel(direct);
        // Optional: removes what the filters, effects and resamplers still hold from the previous
        // sound.
        if (clearBuffers) {
            for (auto& filter : filters_)
                filter->clear();
            resetVoiceFilters();
            for (auto& rack : racks_)
                for (int32_t i = 0; i < rack->entryCount(); ++i)
                    if (VellFX* effect = rack->module(i))
                        effect->clear();
            clearResamplerStates();
        }
    }
    if (took)
        releaseMessageLock();
    return ok;
}

bool NorvaDSP::loadShapeJson(const std::string& type, int32_t id, int32_t shape, const json& document)
{
    // Indices are checked before anything changes; a type without curves loads nothing.
    if (type == "LFO") {
        if (id < 0 || id >= kNumLFOs)
            return false;
        LFOState& lfo = *lfos_[static_cast<size_t>(id)];
        // The document is read into a copy, so an exception while parsing leaves the live curve as
        // it was. The other types below work the same way.
        LFOCurveData read = lfo.curve;
        curveFromJson(read, document, false, true);
        lfo.curve = read;
        // Must follow the assignment, because the playback curve is brought in line with the one
        // just stored.
        lfo.syncPlaybackCurve();
        lfo.markShapeChanged(0);
    } else if (type == "WTOsc") {
        if (id < 0 || id >= OscState::kNumMainSlots)
            return false;
        WTOscState& wt = *oscillators_[static_cast<size_t>(id)]->wavetable();
        auto read = std::make_unique<LFOCurveData>(wt.remapCurve());
        if (curveFromJson(*read, document, true, true))
            wt.setRemapCurve(*read);
    } else if (type == "SpectralOsc") {
        if (id < 0 || id >= OscState::kNumMainSlots)
            return false;
        SpectralOscState& spectral = *oscillators_[static_cast<size_t>(id)]->spectralState();
        auto read = std::make_unique<LFOCurveData>(spectral.filterCurve());
        if (curveFromJson(*read, document, true, true))
            spectral.setFilterCurve(*read);
    } else if (type == "ModSlot") {
        if (id < 0 || id >= ModMatrix::kNumSlots || shape < 0 || shape > 1)
            return false;
        ModSlot& slot = matrix_->slot(id);
        LFOCurveData read = slot.curve(shape);
        curveFromJson(read, document, true, false);
        slot.setCurve(shape, read);
        // Storing the points is not enough: the slot's rendered form has to be rebuilt from them.
        slot.renderCurve(shape);
    } else if (type == "FXDistortion") {
        int32_t position = 0;
        const std::array<FXRack*, 3> racks{racks_[0].get(), racks_[1].get(), racks_[2].get()};
        FXRack* rack = rackOfEffect(racks, id, position);
        if (!rack || shape < 0 || shape > 1)
            return false;
        // An effect without distortion curves has nothing to replace and is left alone.
        if (rack->distortionCurves(position)) {
            auto read = std::make_unique<LFOCurveData>(rack->distortionCurves(position)->curves[shape]);
            curveFromJson(*read, document, true, false);
            rack->setDistortionCurve(position, shape, *read);
        }
    }
    return true;
}

// Loads one slot in three stages: buffers are prepared outside the lock, parameters and sample or
// table data are read under it, and retired instruments and pending messages are dealt with after
// it. An exception passes on to handleLoadJson once the lock is back in order.
bool NorvaDSP::loadOscillatorJson(int32_t slot, const json& document, bool customEdited)
{
    if (slot < 0 || slot >= OscState::kNumSlots)
        return false;
    OutgoingMessage(this, "Loading...").setInt(msg::kOscID, slot).send();
    const bool took = !holdsMessageLock();
    OscState& osc = *oscillators_[static_cast<size_t>(slot)];
    // Reading the slot may replace its instrument: a running sample load ends before the lock.
    if (MultiSampleOscState* multiSample = osc.multiSample(); multiSample && took)
        multiSample->waitForLoading();
    prepareOscillatorBuffers(slot, slotKindIn(osc, document));
    if (took)
        processMessagesLocked();
    try {
        osc.fromJson(document);
        const json& node = osc.findJsonNode(document);
        if (NoiseOscState* noise = osc.noise()) {
            // The noise state may sit under its own key or be the node itself. If the key is
            // absent, the whole node is passed on; the wavetable below is found the same way.
            const auto state = node.is_object() ? node.find(noise->jsonKey(false)) : node.end();
            noise->loadSampleFromJson(node.is_object() && state != node.end() ? *state : node, false, -1);
        }
        if (WTOscState* wt = osc.wavetable()) {
            const auto state = node.is_object() ? node.find(wt->jsonKey(false)) : node.end();
            wt->loadTableFromJson(node.is_object() && state != node.end() ? *state : node, -1);
            if (customEdited)
                wt->setTableModified(true);
        }
        // The parameters of the type states are queued along with the slot's own, since both sets
        // may have changed.
        std::vector<VellModule*> states;
        osc.getTypeStates(states);
        for (VellModule* state : states)
            queueModuleParams(state);
        queueModuleParams(&osc);
    } catch (...) {
        // Without this release the lock would stay held after the exception leaves.
        if (took)
            releaseMessageLock();
        throw;
    }
    if (took)
        releaseMessageLock();
    // Done once the lock is free again, and only if it was taken here.
    if (MultiSampleOscState* multiSample = osc.multiSample(); multiSample && took)
        multiSample->releaseRetiredInstruments();
    osc.sendPendingMessages(this);
    return true;
}

bool NorvaDSP::loadVoiceFilterJson(int32_t index, const json& document)
{
    if (index < 0 || index >= kNumFilters)
        return false;
    VellFilter& filter = *filters_[static_cast<size_t>(index)];
    // A "PZs" list the filter cannot take refuses the load before anything changes.
    const json& node = filter.findJsonNode(document);
    if (node.is_object() && node.contains("PZs")) {
        // The scratch sets are thrown away; this read only has to fail, if it is going to, while
        // the filter still has its old values.
        VellFilterPZData scratch[VellFilterPZData::kNumSets];
        readPZDataArray(node["PZs"], scratch);
    }
    filter.setAllToDefault(0);
    filter.fromJson(document);
    // The voices hold their own pole-zero sets, so they are copied after the filter has read the
    // new ones.
    copyPZSetsToVoices(*this, index);
    queueModuleParams(&filter);
    return true;
}
