// The spectral slots' note-start analyses, made on the message thread between blocks and handed
// to the audio thread without holding it off.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/Modules/Samples/SampleLoadJob.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <mutex>

void NorvaDSP::prepareSpectralPriming()
{
    // One message thread at a time makes and hands over.
    const std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    const BlockStartClock* clock = &oscShared_->blockClock;
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot) {
        OscState& osc = oscillator(slot);
        SpectralPriming* priming = osc.spectralPriming();
        if (priming == nullptr)
            continue;
        priming->freeRetired(clock);
        if (!priming->wanted() || osc.slotKind() != kOsc_Spectral)
            continue;
        // Samples are replaced, and replaced ones freed, by message threads under the lock held
        // here: the slot's record stays while it is read.
        priming->prepare(osc.currentSample(), clock);
    }
}
