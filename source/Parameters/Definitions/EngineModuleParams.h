// Parameter tables of the engine modules whose host parameters are defined elsewhere: one row per
// parameter index, shared by the processor's modules and the controller's parameters.
#pragma once

#include "source/Core/State/ModuleParam.h"

#include <utility>
#include <vector>

// "Env": 13 rows; instance 0 changes two defaults after construction (envelope1* below).
const std::vector<ModuleParamSpec>& envParamSpecs();
inline constexpr double kEnvelope1AttackDefault = 0.12559432157547898;  // exactly 1 ms
inline constexpr double kEnvelope1AttackCurveDefault = 0.6;

// "LFO": 21 rows.
const std::vector<ModuleParamSpec>& lfoParamSpecs();

// "ModSlot": 14 rows.
const std::vector<ModuleParamSpec>& modSlotParamSpecs();

// "VoiceFilter" and "FXFilter": 13 rows.
const std::vector<ModuleParamSpec>& filterParamSpecs();
// The rows whose default differs in the two voice filters: disabled, plain type 1, resonance 0.1.
// {index, normalised default}.
std::vector<std::pair<int32_t, double>> voiceFilterVariantDefaults();

// "Oscillator": 60 rows; and the type states "WTOsc" (14), "NoiseOsc" (6) and "SubOsc" (4).
const std::vector<ModuleParamSpec>& oscillatorParamSpecs();
const std::vector<ModuleParamSpec>& wtOscParamSpecs();
const std::vector<ModuleParamSpec>& noiseOscParamSpecs();
const std::vector<ModuleParamSpec>& subOscParamSpecs();
// "SampleOsc": 6 rows (two warp stages of amount, variation and mode).
const std::vector<ModuleParamSpec>& sampleOscParamSpecs();
// The "Oscillator" rows whose default differs in slot `osc` of the instrument or the effect:
// {index, normalised default}.
std::vector<std::pair<int32_t, double>> oscillatorVariantDefaults(int32_t osc, bool isFX);
// `rows` with the given {index, normalised default} pairs as their defaults.
std::vector<ModuleParamSpec> withDefaults(std::vector<ModuleParamSpec> rows,
                                          const std::vector<std::pair<int32_t, double>>& defaults);

// The MIDI processors: "Arp" (23), "ArpClip" (41), "ClipPlayer" (10), "MidiClip" (13) and
// "PitchQuantizer" (2).
const std::vector<ModuleParamSpec>& arpParamSpecs();
const std::vector<ModuleParamSpec>& arpClipParamSpecs();
const std::vector<ModuleParamSpec>& clipPlayerParamSpecs();
const std::vector<ModuleParamSpec>& midiClipParamSpecs();
const std::vector<ModuleParamSpec>& pitchQuantizerParamSpecs();

// "FXRack": its one unused row.
const std::vector<ModuleParamSpec>& fxRackParamSpecs();
