#pragma once

#include <cstdint>

// Parameter ids: one 32-bit number names the module type, instance and index of a parameter.
//
//   module parameters          type * 1,000,000 + instance * 1,000 + index
//                              (+ 100,000,000 for the private indices of a type)
//   oscillator-type blocks     200,000,000 .. 206,000,000 + slot * 1,000 + index
//   FX rack effects            300,000,000 + (rack * 100 + slot) * 1,000 + index
//   FX rack proxies            17,000,000 + rack * 1,000 + n
//   editor templates           400,000,000 + template * 1,000,000 (+ instance * 1,000) + index
//   MIDI controllers           500,000,000 + channel * 1,000,000 + controller
//                              (128 channel pressure, 129 pitch bend)
//   MIDI proxies               516,000,000 mod wheel, 516,000,001 pitch bend
//
// Every function answers kNoParamID (all ones, -1 as a number) or null outside the scheme.

using ParamID = uint32_t;

inline constexpr ParamID kNoParamID = 0xFFFFFFFFu;
inline constexpr ParamID kPrivateParamOffset = 100000000u;
inline constexpr ParamID kFXRackEffectParamBase = 300000000u;
inline constexpr ParamID kFXRackProxyParamBase = 17000000u;
inline constexpr ParamID kUITemplateParamBase = 400000000u;
inline constexpr ParamID kMidiControllerParamBase = 500000000u;
// The private "Type" of oscillator slot 0 ("Oscillator" index 33); slot n adds n * 1,000.
inline constexpr ParamID kOscTypeParamBase = 101000033u;
inline constexpr ParamID kModWheelProxyParamID = 516000000u;
inline constexpr ParamID kPitchBendProxyParamID = 516000001u;
inline constexpr int32_t kMidiChannelPressureController = 128;
inline constexpr int32_t kMidiPitchBendController = 129;

ParamID makeParamID(const char* typeName, int32_t instance, int32_t index);

// One decode of a module or oscillator-type block id: the answers of the three functions below.
struct ParamIdParts
{
    const char* type = nullptr;
    int32_t instance = -1;
    int32_t index = -1;
};
ParamIdParts decodeParamID(ParamID id);

const char* moduleTypeFromParamID(ParamID id);
int32_t moduleInstanceFromParamID(ParamID id);
int32_t moduleParamIndexFromID(ParamID id);

ParamID makeGlobalParamID(int32_t instance, int32_t index);
ParamID makeVoiceFilterParamID(int32_t instance, int32_t index);
ParamID makeMacroParamID(int32_t instance, int32_t index);
ParamID makeMidiClipParamID(int32_t instance, int32_t index);
ParamID makeArpClipParamID(int32_t instance, int32_t index);

// Index of an "Oscillator" id: 0..32 automatable, 33..59 private; else -1.
int32_t oscillatorParamIndexFromID(ParamID id);

// The oscillator slot of an id of one oscillator-type block, else -1.
int32_t wtOscSlotFromParamID(ParamID id);
int32_t multiSampleOscSlotFromParamID(ParamID id);
int32_t sampleOscSlotFromParamID(ParamID id);
int32_t granularOscSlotFromParamID(ParamID id);
int32_t spectralOscSlotFromParamID(ParamID id);
int32_t noiseOscSlotFromParamID(ParamID id);
int32_t subOscSlotFromParamID(ParamID id);

// The blocks numbered by the FX racks, the editor templates and the controller. Each make
// function answers kNoParamID for arguments outside its block; each split function answers
// false for an id outside it and leaves its outputs untouched then.
ParamID makeFXRackEffectParamID(int32_t rack, int32_t slot, int32_t index);  // rack 0..2, slot 0..99
bool splitFXRackEffectParamID(ParamID id, int32_t& rack, int32_t& slot, int32_t& index);
ParamID makeFXRackProxyParamID(int32_t rack, int32_t n);  // rack 0..2, n 0..15
bool splitFXRackProxyParamID(ParamID id, int32_t& rack, int32_t& n);
// Template 0..70; `offset` is the index, or instance * 1,000 + index for module templates.
ParamID makeUITemplateParamID(int32_t templateNumber, int32_t offset);
bool splitUITemplateParamID(ParamID id, int32_t& templateNumber, int32_t& offset);
ParamID makeMidiControllerParamID(int32_t channel, int32_t controller);  // channel 0..15, 0..129
bool splitMidiControllerParamID(ParamID id, int32_t& channel, int32_t& controller);
