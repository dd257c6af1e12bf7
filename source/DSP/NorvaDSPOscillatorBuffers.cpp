// The storage of the oscillator kinds that only some slots play (the spectral kind's buffers, the
// granular kind's grains), made on the message thread for every slot that plays or is about to
// play such a kind.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/Voice.h"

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

void NorvaDSP::prepareOscillatorBuffersFor(const nlohmann::json& document)
{
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        prepareOscillatorBuffers(slot, oscillator(slot).slotKindIn(document));
}
