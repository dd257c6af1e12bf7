/*
 * Binds two parameter blocks to their modules and tracks rate changes, from which the gain
 * smoothing follows. Both cached values start at a sentinel, so the first noteRateChanges call
 * counts two changes and sets the coefficient.
 */
#include "source/DSP/Oscillators/DirectOscillator.h"

#include "source/DSP/Oscillators/OscState.h"

#include <algorithm>
#include <cmath>

DirectOscillator::DirectOscillator(OscState* module, VellModule* typeState)
    : module_(module), typeState_(typeState)
{}

std::vector<PublisherEntry>& DirectOscillator::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    entries.push_back({&slotParams_, module_});
    entries.push_back({&typeParams_, typeState_});
    return entries;
}

bool DirectOscillator::isKeyTracked() const
{
    return slotValue(OscState::kParamPitchTrack) >= 0.5;
}

int32_t DirectOscillator::noteRateChanges(float rate)
{
    engineRate_ = rate;
    const int32_t f = module_ != nullptr ? std::clamp(module_->oversamplingFactor, 1, 2) : 1;
    int32_t changes = 0;
    if (double(f) != lastFactor_) {
        lastFactor_ = double(f);
        factor_ = f;
        ++changes;
    }
    if (double(rate) != lastRate_) {
        lastRate_ = double(rate);
        ++changes;
    }
    if (changes > 0) {
        // The factor and engine rate are stored by now, as oversampledRate() reads both. At factor
        // 1 and 44,100 Hz the coefficient is about 0.0113.
        rateChanged_ = true;
        // The level stage settles to 1/e in about 2 ms at every rate.
        gains_.coefficient = float(1.0 - std::exp(-1.0 / (0.002 * oversampledRate())));
    }
    return changes;
}
