#pragma once

// What the oscillator page's sources share: the module's type name, the types a main oscillator
// chooses and where the noise and sub oscillators sit among the page's slots.
#include "source/Modules/Wavetable/OscTypes.h"

#include <cstdint>

namespace osc_slots {

inline constexpr const char* kOscillatorModule = "Oscillator";
// Wavetable, multisample, sample, granular and spectral: the types a main oscillator chooses.
inline constexpr int32_t kNumMainTypes = kOsc_Spectral + 1;
inline constexpr int32_t kNoiseIndex = 3;
inline constexpr int32_t kSubIndex = 4;

}  // namespace osc_slots
