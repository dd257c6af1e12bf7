// The spectral objects' buffers, made on the message thread for every slot that plays or is about
// to play the spectral type.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/Voices/Voice.h"

void NorvaDSP::prepareSpectralBuffers(int32_t slot)
{
    if (slot < 0 || slot >= OscState::kNoiseSlot || !voices_)
        return;
    for (int32_t v = 0; v < kNumVoices; ++v)
        if (SpectralOsc* osc = voices_[static_cast<size_t>(v)].holders[static_cast<size_t>(slot)].spectral())
            osc->ensureAlignedBuffers();
}

void NorvaDSP::prepareSpectralBuffers()
{
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot)
        if (oscillator(slot).slotKind() == OscillatorHolder::kSpectralKind)
            prepareSpectralBuffers(slot);
}
