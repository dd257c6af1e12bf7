// The whole sound as one JSON object: the "Global" module's own entry, every other module, and
// the processor's keys (locks, MPE, scalar curves, LFO point modulation, tuning and tags).
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/OscillatorStorageForLoads.h"

#include "source/Core/Prefs.h"
#include "source/Core/State/FileHeader.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/DSP/Voices/VoiceFilterSets.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"

#include <algorithm>
#include <string_view>

namespace {

using json = nlohmann::json;

// Writes the whole sound to a JSON document and loads it back. Writing goes from the modules to
// the processor's own keys and ends with the tags, which are partly read from what was already
// written. Loading checks and migrates a copy, then applySound resets the play state, loads the
// modules, the racks and the oscillators' content, and finally rebuilds routing and modulation.
// That order matters, because modulation slots can only be bound to effects that exist by then.
// Parameter owners mark what a load should leave alone.
constexpr const char* kNoTuning = "(none)";
constexpr const char* kSpecialTuning = "(special)";
constexpr size_t kTuningNameBytes = 47;

// The first byte of a tuning name as a signed byte.
int32_t firstSignedByte(const std::string& name)
{
    // An empty name gives 0 and bytes from 0x80 up come out negative, whatever the sign of the
    // platform's char, so the callers' comparisons with 32 treat both like control characters.
    return name.empty() ? 0 : static_cast<int32_t>(static_cast<signed char>(name[0]));
}

bool isOscillatorModule(std::string_view type)
{
    for (const char* name : {"Oscillator", "WTOsc", "NoiseOsc", "SubOsc", "SampleOsc", "SpectralOsc",
                             "GranularOsc", "MultiSampleOsc"})
        if (type == name)
            return true;
    return false;
}

// A main slot's wavetable object in a sound: "WTOsc<n>" inside the slot object, else the slot
// object itself (first-generation sounds).
const json& wavetableNode(const OscState& slot, const WTOscState& wt, const json& document)
{
    const json& own = slot.findJsonNode(document);
    // The lookup runs only on an object. The result refers into the document, which therefore has
    // to outlive it.
    const auto node = own.is_object() ? own.find(wt.jsonKey(false)) : own.end();
    return own.is_object() && node != own.end() ? *node : own;
}

// Claims for owner 1 where claimable and not yet claimed; remembers the claims made.
void claimParam(ModuleParam& param, std::vector<ModuleParam*>& claims)
{
    // A parameter that already has an owner is left off the list, so releasing the claims at the
    // end of the load cannot clear a lock that was there before.
    if (param.ownerLock != 0 && param.owner == 0) {
        param.owner = 1;
        claims.push_back(&param);
    }
}

// Whether a reset would change nothing in the slot: empty, every parameter at its default and
// both curves the straight line.
bool isAtDefaults(const ModSlot& slot)
{
    if (!slot.isEmpty())
        return false;
    for (int32_t k = 0; k < slot.numParams(); ++k)
        if (slot.param(k).normalized != slot.param(k).spec.defaultNormalized)
            return false;
    // Built on the first call and shared by the later ones, since the comparison runs for many
    // slots in one load.
    static const LFOCurveData straight = [] {
        LFOCurveData curve;
        curve.resetToLinear();
        return curve;
    }();
    return !slot.curve(0).differsFrom(straight) && !slot.curve(1).differsFrom(straight);
}

}  // namespace

// --- writing -------------------------------------------------------------------------------------

void NorvaDSP::toJson(json& parent, bool) const
{
    if (!parent.is_object())
        parent = json::object();
    VellModule::toJson(parent, false);
    // The base call has just written this entry, so the reference reaches the finished object and
    // the pitch-bend position can be taken out again.
    json& global = parent[jsonKey(false)];
    if (auto pp = global.find("plainParams"); pp != global.end() && pp->is_object())
        pp->erase(paramNames->paramNameAt(kParamPitchBendAuto));
    // The processor is in its own module list and is already written; without the test it would be
    // written again, pitch bend included.
    for (const VellModule* module : modules_)
        if (module != this)
            module->toJson(parent, false);
    // Comes after the modules because the tags look for embedded content in the slots' finished
    // objects.
    writeProcessorKeys(parent);
}

void NorvaDSP::writeProcessorKeys(json& document) const
{
    document["lockOversampling"] = isClaimed(param(kParamOversampling));
    document["lockTuning"] = tuningLocked_;
    document["mpeEnabled"] = mpeEnabled_;
    document["mpeConfig"] = mpeConfig_.load();
    document["mpePitchBendRange"] = mpeBendRange_;
    json scalars = {{"velo", json::object()}, {"note", json::object()}};
    scalarCurves_[kVelocityCurve]->toJson(scalars["velo"]);
    scalarCurves_[kNoteCurve]->toJson(scalars["note"]);
    document["scalars"] = std::move(scalars);
    // The key is left out when there are no assignments.
    if (!lfoPointMods_.empty()) {
        json list = json::array();
        for (const LFOPointModAssignment& a : lfoPointMods_)
            list.push_back(soundjson::pointModToJson(a));
        document["lfoPointModAssignments"] = std::move(list);
    }
    // A tuning is stored only when it has data and a name that starts with a printable character;
    // the same answer decides the "Custom-Tuning" tag.
    const bool customTuning = !tuningData_.empty() && firstSignedByte(tuningName_) >= 32;
    if (customTuning) {
        // Stored as an array of numbers from 0 to 255, because the data is raw bytes and need not
        // be valid text for a JSON string.
        json bytes = json::array();
        for (const char c : tuningData_)
            bytes.push_back(static_cast<uint8_t>(c));
        document["tuningData"] = std::move(bytes);
        document["tuningName"] = tuningName_;
    }
    writeTags(document, customTuning);
}

void NorvaDSP::writeTags(json& document, bool customTuning) const
{
    static constexpr const char* kTypeTags[] = {"Wavetable", "Multisample", "Sample", "Granular", "Spectral"};
    // The order the tags are listed in, by oscillator type.
    static constexpr int32_t kTagOrder[] = {0, 2, 1, 4, 3};
    json tags = json::array();
    if (customTuning)
        tags.push_back("Custom-Tuning");
    // Has room for more kinds than there are tags: a kind of 5 or 6 is noted here, but kTagOrder
    // never asks for it.
    std::array<bool, 7> inUse{};
    for (int32_t s = 0; s < OscState::kNumSlots; ++s) {
        const OscState& slot = *oscillators_[static_cast<size_t>(s)];
        if (slot.param(OscState::kParamEnable).plain == 0.0)
            continue;
        const int32_t kind = slot.slotKind();
        if (kind >= 0 && kind < static_cast<int32_t>(inUse.size()))
            inUse[static_cast<size_t>(kind)] = true;
    }
    // Gives Wavetable, Sample, Multisample, Spectral, Granular, each once however many slots use
    // it.
    for (const int32_t type : kTagOrder)
        if (inUse[static_cast<size_t>(type)])
            tags.push_back(kTypeTags[type]);
    bool embedded = false;
    // Runs up to and including the noise slot and stops at the first embedded content, as one find
    // is enough for the tag.
    for (int32_t s = 0; s <= OscState::kNoiseSlot && !embedded; ++s) {
        const auto slot = document.find("Oscillator" + std::to_string(s));
        if (slot == document.end())
            continue;
        const std::string n = std::to_string(s);
        // Key frames that the state writer adds after this (see getState) count as written.
        const WTOscState* wt = oscillators_[static_cast<size_t>(s)]->wavetable();
        const bool framesLeftOut = wt && !wt->tableContentInJson && wt->writesEmbeddedFrames() &&
                                   slot->is_object() && slot->contains(wt->jsonKey(false));
        embedded = framesLeftOut || hasEmbeddedContent(*slot, "WTOsc" + n, "embeddedWTData") ||
                   hasEmbeddedContent(*slot, "NoiseOsc" + n, "embeddedNoiseData");
        for (const char* type : {"MultiSampleOsc", "SampleOsc", "GranularOsc", "SpectralOsc"})
            embedded = embedded || hasEmbeddedContent(*slot, type + n, "embedded_audio");
    }
    if (embedded)
        tags.push_back("Embedded-Data");
    // A polyphony of one voice counts as mono even with the mono switch off.
    const bool mono = param(kParamMonoToggle).plain != 0.0 || param(kParamPolyCount).plain == 1.0;
    tags.push_back(mono ? "Mono" : "Poly");
    if (arp_->param(0).plain != 0.0)
        tags.push_back("Arp");
    if (clipPlayer_->playsClips(document))
        tags.push_back("Clip");
    document["tags"] = std::move(tags);
}

// --- reading -------------------------------------------------------------------------------------

bool NorvaDSP::fromJson(const json& parent)
{
    // Refusing before anything is touched leaves the current sound as it was.
    if (!refusalOf(parent, stateLoading_).empty())
        return false;
    // The migration rewrites the document, so it works on a copy and the caller's stays unchanged.
    json document = parent;
    migrateOscillatorWarpParams(document);
    applySound(document);
    return true;
}

// Loads the wavetables into separate staging states and leaves the playing ones alone, so that
// applySound can later take them over instead of loading them itself. A main slot without a
// wavetable state keeps an empty entry.
NorvaDSP::StagedTables NorvaDSP::stageTables(const json& document) const
{
    const int32_t chunkVersion = soundjson::intMember(document, "norva1ChunkVersion", -1);
    StagedTables staged;
    for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
        const OscState& slot = *oscillators_[static_cast<size_t>(s)];
        if (const WTOscState* wt = slot.wavetable()) {
            auto& state = staged[static_cast<size_t>(s)];
            state = wt->makeStagingState();
            state->loadTableFromJson(wavetableNode(slot, *wt, document), chunkVersion);
        }
    }
    return staged;
}

void NorvaDSP::applySound(const json& document, StagedTables* staged, SoundClips* clips)
{
    // Lends the prepared clips to the clip player and the arpeggiator for the length of the load.
    // The destructor withdraws both pointers on every way out, so neither keeps one to data that
    // belongs to the caller.
    struct ClipsScope
    {
        ClipPlayer& player;
        Arp& arp;
        ClipsScope(ClipPlayer& p, Arp& a, SoundClips* clips) : player(p), arp(a)
        {
            player.useStagedClips(clips ? &clips->player : nullptr);
            arp.useStagedClips(clips ? &clips->arp : nullptr);
        }
        ~ClipsScope()
        {
            player.useStagedClips(nullptr);
            arp.useStagedClips(nullptr);
        }
    } clipsScope(*clipPlayer_, *arp_, clips);
    // Every slot parameter the load sets would otherwise re-derive the whole matrix, and every
    // parameter would update each voice; the load stops every voice, which then take the loaded
    // values once, when the batch ends.
    const ModMatrix::BatchScope matrixBatch(*matrix_, true);
    using soundjson::boolMember;
    using soundjson::intMember;
    const bool effectState = soundjson::stringMember(document, "product") == fileheader::kEffectProduct;
    // Set only when the effect variant loads a sound that was not saved by an effect; the opposite
    // case loads like any other.
    const bool crossVariant = isEffect_ && !effectState;
    const int32_t chunkVersion = intMember(document, "norva1ChunkVersion", -1);

    midiChain_->resetState();
    // Noted before the load changes anything, so that clearing, loading and rebinding all go by
    // the same set of locked racks.
    std::array<bool, kNumRacks> rackLocked{};
    for (int32_t r = 0; r < kNumRacks; ++r)
        rackLocked[static_cast<size_t>(r)] = racks_[static_cast<size_t>(r)]->owner != 0;

    std::vector<ModuleParam*> claims;
    if (!stateLoading_) {
        claimParam(param(kParamEnableMTSESP), claims);
        claimParam(param(kParamMTSESPNoteOnOnly), claims);
    }
    if (crossVariant) {
        // Oscillator parameters are claimed one by one and released at the end. Racks are passed
        // over here, and the other modules have their parameter owners cleared.
        for (VellModule* module : allModules_) {
            if (module->typeName && isOscillatorModule(module->typeName)) {
                for (ModuleParam& p : module->params)
                    claimParam(p, claims);
            } else if (!dynamic_cast<FXRack*>(module)) {
                module->setParamOwner(0, true);
            }
        }
        matrix_->setAllModSlotsFlag(0);
        for (auto& filter : filters_)
            claimParam(filter->param(0), claims);
        for (const int32_t index : {kParamMasterTuning, kParamBendRangeUp, kParamBendRangeDn})
            claimParam(param(index), claims);
    }

    resetPlayState();
    resetTuning();
    pitchQuantizer_->resetToDefaults(0);

    ModuleParam& oversampling = param(kParamOversampling);
    // Read before the owner is cleared below, because a preset load puts this earlier lock back
    // after the modules have loaded.
    const bool oversamplingLocked = isClaimed(oversampling);
    if (!presetLoading_ && oversampling.ownerLock != 0)
        oversampling.owner = 0;

    // An ordinary preset leaves the player's MPE settings alone; a full state or the default
    // preset sets them, with a bend range of 48 where the key is missing.
    if (!presetLoading_ || boolMember(document, "defaultPreset", false)) {
        setMPEEnabled(boolMember(document, "mpeEnabled", false));
        mpeConfig_ = intMember(document, "mpeConfig", 0);
        setMPEPitchBendRange(intMember(document, "mpePitchBendRange", 48));
    }

    // Comes before the modules read the document, while the modulation slots and host parameters
    // that point at the old effects can still be detached.
    clearUnlockedRacks(rackLocked);

    // The pitch-bend position is the player's, never the sound's.
    const double pitchBendAuto = param(kParamPitchBendAuto).normalized;
    globalLoading_ = true;
    VellModule::fromJson(document);
    globalLoading_ = false;
    setParamNormalized(kParamPitchBendAuto, pitchBendAuto, 1);
    for (VellModule* module : modules_)
        if (module != this)
            module->fromJson(document);
    for (int32_t f = 0; f < kNumFilters; ++f)
        copyPZSetsToVoices(*this, f);

    for (int32_t r = 0; r < kNumRacks; ++r) {
        if (rackLocked[static_cast<size_t>(r)])
            continue;
        FXRack& rack = *racks_[static_cast<size_t>(r)];
        // The rack creates its effects here, after the other modules have loaded, which is why
        // rebindModSlots has to look up effect destinations again further down.
        rack.loadFromJson(document, allModules_);
        // The entries were replaced, so the shared meter pointers are collected anew.
        rack.getMeterDataPointers(shared_.rackMeters[static_cast<size_t>(r)]);
    }

    if (oversampling.ownerLock != 0) {
        // A preset keeps the lock found before the load, while a state brings its own.
        const bool lock =
            presetLoading_ ? oversamplingLocked : boolMember(document, "lockOversampling", false);
        oversampling.owner = lock ? 1 : 0;
    }

    if (const auto scalars = document.find("scalars"); scalars != document.end() && scalars->is_object()) {
        // A curve missing from the object is reset, but without a "scalars" object both curves
        // stay as they are.
        for (const auto& [name, curve] : {std::pair{"velo", kVelocityCurve}, std::pair{"note", kNoteCurve}}) {
            ScalarCurve& target = *scalarCurves_[curve];
            if (const auto it = scalars->find(name); it != scalars->end())
                target.fromJson(*it);
            else
                target.reset();
        }
        scalarCurvesChanged_.store(true);
    }

    NoiseOscState& noise = *oscillators_[OscState::kNoiseSlot]->noise();
    // Read after the modules have loaded, so this is the new sound's name, not the previous one's.
    const bool audioIn = noise.sampleName() == NoiseOscState::kAudioInName;
    // Across the variants, the oscillators' tables and the tuning are loaded only if the sound
    // plays the audio input in its noise slot. The noise sample below is loaded either way.
    const bool loadsContent = !crossVariant || audioIn;
    if (loadsContent) {
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
            OscState& slot = *oscillators_[static_cast<size_t>(s)];
            if (WTOscState* wt = slot.wavetable()) {
                // A staged table is taken over where there is one; otherwise the slot loads from
                // the document here.
                if (staged && (*staged)[static_cast<size_t>(s)])
                    wt->takeStagedTable(*(*staged)[static_cast<size_t>(s)]);
                else
                    wt->loadTableFromJson(wavetableNode(slot, *wt, document), chunkVersion);
            }
            if (slot.slotKind() == 0)
                queueParamChange(slot.wavetable(), WTOscState::kParamTablePos);
            slot.sendPendingMessages(this);
        }
    }
    {
        const json& slot = oscillators_[OscState::kNoiseSlot]->findJsonNode(document);
        const auto node = slot.is_object() ? slot.find(noise.jsonKey(false)) : slot.end();
        noise.loadSampleFromJson(slot.is_object() && node != slot.end() ? *node : slot, effectState,
                                 chunkVersion);
        queueParamChange(&noise, NoiseOscState::kParamNoiseType);
        oscillators_[OscState::kNoiseSlot]->sendPendingMessages(this);
    }
    if (loadsContent)
        restoreTuningFromJson(document);
    if (!presetLoading_) {
        tuningLocked_ = boolMember(document, "lockTuning", false);
        ModuleParam& globalTuning = param(kParamGlobalTuning);
        if (globalTuning.ownerLock != 0)
            globalTuning.owner = tuningLocked_ ? 1 : 0;
    }

    updateRouting();
    resetModules();
    if (isEffect_ && activeVoices_.empty() && param(kParamNoteLatch).plain != 0.0)
        queueLatchNote();
    // The claims were only for this load. Parameters that had an owner before it are not in the
    // list and keep theirs.
    for (ModuleParam* p : claims)
        p->owner = 0;
    for (HostParamEntry& entry : hostParams_.entries()) {
        if (!entry.isBound())
            continue;
        // Value and target both start at the loaded parameter with no points left, so a ramp begun
        // before the load cannot pull it back towards an old value.
        entry.value = entry.target = entry.module->param(entry.paramIndex).normalized;
        entry.pointsLeft = 0;
        entry.slope = 0.0;
        entry.samplesToTarget = -1;
    }
    updateLatencyCompensation();
    rebuildModMatrix(false, true);
    // Needs the racks' effects in place. It may change destinations, so the routing is worked out
    // once more after it.
    rebindModSlots(document, rackLocked);
    updateRouting();
    updateOversampling();
    setSwing(param(kParamSwing).normalized, param(kParamSwingDiv).normalized, true);
    readLFOPointModAssignments(document);
}

void NorvaDSP::clearUnlockedRacks(const std::array<bool, kNumRacks>& locked)
{
    bool cleared = false;
    for (int32_t r = 0; r < kNumRacks; ++r) {
        if (locked[static_cast<size_t>(r)])
            continue;
        FXRack& rack = *racks_[static_cast<size_t>(r)];
        for (int32_t position = 0; position < rack.entryCount(); ++position) {
            const VellFX* effect = rack.module(position);
            if (!effect)
                continue;
            // Slots and host parameters that point at the effect are detached before the rack
            // removes it, or they would keep a pointer to a module that is gone.
            for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s)
                if (matrix_->slot(s).destinationModule() == effect)
                    matrix_->slot(s).setDestination(nullptr, -1);
            for (HostParamEntry& entry : hostParams_.entries())
                if (entry.module == effect) {
                    entry.module = nullptr;
                    entry.paramIndex = -1;
                }
        }
        // Runs between detaching and removing, so the routing is worked out without the old
        // destinations while the effects still exist.
        updateRouting();
        rack.removeAllModules(allModules_);
        rack.reset(1);
        cleared = true;
    }
    if (cleared)
        clearResamplerStates();
}

void NorvaDSP::restoreTuningFromJson(const json& document)
{
    std::string name = soundjson::stringMember(document, "tuningName");
    const auto data = document.find("tuningData");
    // A locked tuning stays, and a sound without tuning data or without a printable name leaves
    // the tuning as the earlier reset left it.
    if (tuningLocked_ || firstSignedByte(name) <= 32 || data == document.end())
        return;
    std::string bytes;
    bytes.reserve(data->size());
    // Turns the stored numbers back into raw bytes: 200 becomes the char with that same bit
    // pattern, as the writer had it.
    for (const json& byte : *data)
        bytes.push_back(static_cast<char>(byte.get<int32_t>()));
    if (!restoreTuning(bytes, name))
        return;
    // Data that carries the placeholder name is either dropped, if the preference says so, or kept
    // under a name that shows a tuning is active.
    if (tuningName_ == kNoTuning) {
        if (Prefs::instance().getInt("Do Not Load Special Tuning") == 1)
            clearTuning();
        else
            tuningName_ = kSpecialTuning;
    }
}

void NorvaDSP::rebindModSlots(const json& document, const std::array<bool, kNumRacks>& locked)
{
    for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s) {
        ModSlot& slot = matrix_->slot(s);
        // A slot with an owner keeps its present destination.
        if (slot.owner != 0)
            continue;
        const json& node = slot.findJsonNode(document);
        // The slot read its object before the racks were loaded, so an effect it targets was not
        // there to be found: the stored index still names its parameter.
        int32_t index = slot.destinationParam();
        if (index < 0 && node.is_object())
            index = soundjson::intMember(node, "destModuleParamID", -1);
        // No parameter index in the slot or in the document means that the slot is unused.
        if (index < 0 || !node.is_object()) {
            // An unused slot the load has already left at its defaults (most of a sound's 64)
            // needs no second reset.
            if (!isAtDefaults(slot))
                slot.resetToDefaults(0);
            continue;
        }
        const std::string type = soundjson::stringMember(node, "destModuleTypeString");
        const int32_t id = soundjson::intMember(node, "destModuleID", -1);
        // Without a module to look up, the slot keeps its parameter index but gets no destination
        // module.
        if (type.empty() || id < 0) {
            slot.setDestination(nullptr, index);
            continue;
        }
        // The hundreds of an effect's id give its rack, so 205 is in rack 2. A slot aimed at a
        // locked rack is left as it is, unless the document asks to hybridize.
        if (type.starts_with("FX") && id / 100 < kNumRacks && locked[static_cast<size_t>(id / 100)] &&
            !soundjson::boolMember(document, "hybridize", false))
            continue;
        VellModule* module = findModule(type.c_str(), id);
        if (!module) {
            slot.setDestination(nullptr, index);
            continue;
        }
        // The stored name wins over the index, so a sound still finds its parameter if the
        // numbering differs; an unknown name falls back to the index.
        const std::string name = soundjson::stringMember(node, "destModuleParamName");
        if (!name.empty() && module->paramNames) {
            const int32_t named = soundjson::paramIndexByName(*module->paramNames, name);
            if (named >= 0)
                index = named;
        }
        // An index outside the module's parameters gets no module, so the slot cannot reach past
        // the end of the list.
        slot.setDestination(index >= 0 && index < module->numParams() ? module : nullptr, index);
    }
}

void NorvaDSP::readLFOPointModAssignments(const json& document)
{
    std::array<bool, soundjson::kPointModLFOs> locked{};
    // An LFO with an owner counts as locked, and the reader is told so along with the document.
    for (int32_t l = 0; l < kNumLFOs; ++l)
        locked[static_cast<size_t>(l)] = lfos_[static_cast<size_t>(l)]->owner != 0;
    soundjson::readPointModAssignments(document, locked, lfoPointMods_);
    // Size and capacity are recorded after the read, since it may have changed both.
    lfoPointModRoom_ = static_cast<int32_t>(lfoPointMods_.size());
    lfoPointModCapacity_ = static_cast<int32_t>(lfoPointMods_.capacity());
    // The loads make the copies from the document before the lock; a path that did not is served
    // here.
    preparePointShapes(pointModulatedLFOs(lfoPointMods_.data(), lfoPointMods_.size()));
}
