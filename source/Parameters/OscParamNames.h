// Titles and value texts shared by the oscillator slots' host parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The letter 'A' + osc, a blank, then the name: "B Warp 2 Var" for oscillator 1.
std::string makeOscParamName(int32_t osc, std::string_view name);

// The slot names of the oscillator parameters: "A", "B", "C", "Noise", "Sub"; "" outside 0..4.
const char* oscSlotName(int32_t osc);

// The 70 wavetable warp modes as oscillator `osc` (0..2) shows them: the modes that take another
// main oscillator as modulator name it by its letter ("FM (B)", "FM (C)" for oscillator A).
std::vector<std::string> wtWarpModeTexts(int32_t osc);
// The 54 warp modes of the sample and granular oscillators: "Off", then the wavetable list from
// "LPF" on, with the same letters.
std::vector<std::string> sampleWarpModeTexts(int32_t osc);
// The 88 warp modes of the spectral oscillator: its 35 spectral modes ("Mask" and "Voc" naming
// the other oscillators by the same rule), then the sample list from "LPF" on.
std::vector<std::string> spectralWarpModeTexts(int32_t osc);

// The units of the octave and pitch parameters in a pitch mode (0 semitones, 1 scale steps of
// a tuning of `tuningMapSize` notes, 2 harmonics, 3 ratio).
struct PitchModeUnits
{
    std::string octave;
    std::string pitch;
};
PitchModeUnits pitchModeUnits(int32_t mode, int32_t tuningMapSize);
