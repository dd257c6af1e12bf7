// Indices of the modulation matrix's named sources that the engine writes.
#pragma once

#include <cstdint>

// Gives the engine's modulation sources their fixed numbers, starting at 1 because 0 stands for no
// source in the ids the slots publish.
inline constexpr int32_t kSourceModWheel = 1;
inline constexpr int32_t kSourceLFO1 = 6;
inline constexpr int32_t kSourceVelocity = 16;
inline constexpr int32_t kSourceNoteNumber = 17;
inline constexpr int32_t kSourceAftertouch = 18;
inline constexpr int32_t kSourcePolyAftertouch = 19;
inline constexpr int32_t kSourceNoiseOsc = 20;
inline constexpr int32_t kSourceNoteOnRandom1 = 21;
inline constexpr int32_t kSourceNoteOnRandom2 = 22;
inline constexpr int32_t kSourceNoteOnAlternate = 23;
inline constexpr int32_t kSourceNoteOnAlternate2 = 24;
inline constexpr int32_t kSourceMacro1 = 25;
inline constexpr int32_t kSourcePitchBend = 33;
inline constexpr int32_t kSourceExprX = 34;
inline constexpr int32_t kSourceExprY = 35;
inline constexpr int32_t kSourceExprZ = 36;
inline constexpr int32_t kSourceReleaseVelocity = 37;
inline constexpr int32_t kSourceFixed = 38;
inline constexpr int32_t kSourceLFO1Y = 39;
inline constexpr int32_t kSourceActiveVoices = 55;
inline constexpr int32_t kSourceVoiceIndex = 58;
// Named ids end at 59, so the slot randoms start right after them. The 64 of them take 60 to 123,
// and a further named source has to fit below 60.
inline constexpr int32_t kSourceFirstSlotRandom = 60;
inline constexpr int32_t kNumSlotRandomSources = 64;
