#pragma once

#include <cstdint>
#include <string_view>

// Note length in whole notes (1/512 up to 32) of a 0..1 value over 43 steps; every third step
// doubles the length, the steps between are dotted or triplet lengths where allowed.
double syncDivisionFromNormalized(float value, bool dottedAllowed, bool tripletsAllowed);

inline constexpr int kLfoSyncDivisionCount = 43;

// Name of an LFO sync division, "32 bar" (0) to "fast" (42); empty outside that range.
std::string_view lfoSyncName(int index);

// Length in whole notes of envelope sync division n (1..46 from "1/1024" to "32 bar"): every
// third step doubles it, the steps between are the triplet (4/3) and dotted (3/2) lengths;
// 0 for n <= 0 ("fast").
double syncDivisionLength(int32_t n);

// Seconds of an envelope stage time (index 0 attack, 1 hold, 2 decay, 4 release) at 0..1:
// free, x^5 of 32 s; synced, the nearest of the 46 divisions at `tempo` beats per minute.
double timeParamToSeconds(int32_t index, double x, bool synced, double tempo);

// The LFO timing scale of snap step i (0..18), "1/8" (0.125) to "8"; steps outside are clamped.
double lfoTimingSnapFactor(int32_t step);
