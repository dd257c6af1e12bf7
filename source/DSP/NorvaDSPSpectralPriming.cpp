// The spectral slots' note-start analyses, made on the message thread between blocks.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <mutex>

void NorvaDSP::prepareSpectralPriming()
{
    // Other message threads replace samples only under this lock: the sample read stays.
    const std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    // A thread inside the message lock holds the processing flag already.
    SpinFlag* lock = holdsMessageLock() ? nullptr : &processFlag_;
    for (int32_t slot = 0; slot < OscState::kNoiseSlot; ++slot) {
        OscState& osc = oscillator(slot);
        if (SpectralPriming* priming = osc.spectralPriming();
            priming != nullptr && osc.slotKind() == kOsc_Spectral)
            priming->prepare(osc.currentSample(), lock);
    }
}
