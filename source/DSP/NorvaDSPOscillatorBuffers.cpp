// The storage of the oscillator kinds that only some slots play (the spectral kind's buffers, the
// granular kind's grains), made for every slot that plays or is about to play such a kind: on the
// message thread for a load, on the storage worker for a switch; and the voices' copies of the LFO
// shapes that point modulation moves, made for the LFOs it names.
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/OscillatorStorageForLoads.h"

#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/DSP/Voices/Voice.h"

#include <memory>
#include <vector>

void NorvaDSP::prepareOscillatorBuffers(int32_t slot, int32_t kind)
{
    if (slot < 0 || slot >= OscState::kNoiseSlot || kind < 0 || kind >= OscillatorHolder::kNumKinds ||
        !voices_)
        return;
    for (int32_t v = 0; v < kNumVoices; ++v)
        if (Oscillator* osc = voices_[static_cast<size_t>(v)].holders[static_cast<size_t>(slot)].object(kind))
            osc->prepareStorage();
}

void NorvaDSP::prepareOscillatorBuffers()
{
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        prepareOscillatorBuffers(slot, oscillator(slot).slotKind());
}

bool NorvaDSP::oscillatorBuffersReady(int32_t slot, int32_t kind) const
{
    if (slot < 0 || slot >= OscState::kNoiseSlot || kind < 0 || kind >= OscillatorHolder::kNumKinds ||
        !voices_)
        return true;
    for (int32_t v = 0; v < kNumVoices; ++v)
        if (const Oscillator* osc =
                voices_[static_cast<size_t>(v)].holders[static_cast<size_t>(slot)].object(kind);
            osc != nullptr && !osc->storageReady())
            return false;
    return true;
}

void NorvaDSP::requestOscillatorBuffers(int32_t slot, int32_t kind)
{
    if (oscillatorBuffersReady(slot, kind))
        return;
    // An offline render waits for nothing: the storage is made where it is asked for (never the
    // audio thread of a real-time call), so that a render is the same every time.
    const bool mayAllocateHere = !isInsideProcessCall() || isOfflineProcessCall();
    if ((offline_ || !storageWorker_) && mayAllocateHere) {
        prepareOscillatorBuffers(slot, kind);
        return;
    }
    if (!storageWorker_)
        return;
    const uint32_t bit = 1u << (slot * OscillatorHolder::kNumKinds + kind);
    if ((storageAsked_.fetch_or(bit, std::memory_order_acq_rel) & bit) != 0)
        return;
    std::atomic<uint32_t>& flag = storageWorker_->requestFlag();
    flag.store(1, std::memory_order_release);
    flag.notify_one();
}

void NorvaDSP::requestOscillatorBuffers()
{
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        requestOscillatorBuffers(slot, oscillator(slot).slotKind());
}

void NorvaDSP::prepareAskedOscillatorBuffers()
{
    const uint32_t asked = storageAsked_.load(std::memory_order_acquire);
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        for (int32_t kind = 0; kind < OscillatorHolder::kNumKinds; ++kind)
            if (const uint32_t bit = 1u << (slot * OscillatorHolder::kNumKinds + kind); (asked & bit) != 0) {
                prepareOscillatorBuffers(slot, kind);
                storageAsked_.fetch_and(~bit, std::memory_order_acq_rel);
            }
}

int32_t slotKindIn(const OscState& slot, const nlohmann::json& parent)
{
    const ModuleParam& type = slot.param(OscState::kParamType);
    if (slot.instanceIndex >= OscState::kNoiseSlot || (type.ownerLock && type.owner != 0))
        return slot.slotKind();
    const nlohmann::json& node = slot.findJsonNode(parent);
    if (!node.is_object())
        return slot.slotKind();
    // As the readers do: a missing or unreadable value reads as the default.
    const bool legacy = node.contains("parameters");
    const auto members = node.find(legacy ? "parameters" : "plainParams");
    if (members == node.end())
        return slot.slotKind();
    double value =
        legacy ? type.spec.defaultNormalized : plainToNormalized(type.spec.defaultPlain, type.spec);
    if (members->is_object()) {
        const char* name =
            slot.paramNames != nullptr ? slot.paramNames->paramNameAt(OscState::kParamType) : nullptr;
        if (const auto it = name != nullptr ? members->find(name) : members->end(); it != members->end()) {
            try {
                value = legacy ? it->get<double>() : normalizedOfPlainMember(type.spec, *it);
            } catch (const nlohmann::json::exception&) {
            }
        }
    } else if (!members->is_string() || members->get_ref<const std::string&>() != "default") {
        return slot.slotKind();
    }
    return static_cast<int32_t>(mapNormalizedToPlain(clampNormalized(value), type.spec));
}

void prepareOscillatorBuffersFor(NorvaDSP& dsp, const nlohmann::json& document)
{
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        dsp.prepareOscillatorBuffers(slot, slotKindIn(dsp.oscillator(slot), document));
}

void NorvaDSP::preparePointShapes(uint32_t lfoMask)
{
    const uint32_t missing = lfoMask & ((1u << kNumLFOs) - 1u) & ~pointShapesMade();
    if (missing == 0 || !voices_)
        return;
    // Made before the lock and handed over under it; copies another thread handed over first are
    // freed after it.
    std::vector<std::unique_ptr<LFOPlaybackShape>> made;
    for (int32_t k = 0; k < kNumLFOs; ++k)
        if ((missing >> k) & 1u)
            for (int32_t v = 0; v < kNumVoices; ++v)
                made.push_back(std::make_unique<LFOPlaybackShape>());
    const bool took = !holdsMessageLock();
    if (took)
        processMessagesLocked();
    auto next = made.begin();
    for (int32_t k = 0; k < kNumLFOs; ++k)
        if ((missing >> k) & 1u)
            for (int32_t v = 0; v < kNumVoices; ++v)
                voices_[static_cast<size_t>(v)].installPointShape(k, *next++);
    pointShapesMade_.fetch_or(missing, std::memory_order_release);
    if (took)
        releaseMessageLock();
}

uint32_t pointModulatedLFOs(const LFOPointModAssignment* entries, size_t count)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t lfo = entries[i].values[soundjson::kPointModLfo];
        if (lfo >= 0 && lfo < soundjson::kPointModLFOs)
            mask |= 1u << lfo;
    }
    return mask;
}

void preparePointShapesFor(NorvaDSP& dsp, const nlohmann::json& document)
{
    // Every LFO the document's list names, locked or not: a copy too many costs only memory.
    const std::array<bool, soundjson::kPointModLFOs> unlocked{};
    LFOPointModList list;
    soundjson::readPointModAssignments(document, unlocked, list);
    dsp.preparePointShapes(pointModulatedLFOs(list.data(), list.size()));
}
