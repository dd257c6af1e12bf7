#pragma once

#include <string_view>

// Note length in whole notes (1/512 up to 32) of a 0..1 value over 43 steps; every third step
// doubles the length, the steps between are dotted or triplet lengths where allowed.
double syncDivisionFromNormalized(float value, bool dottedAllowed, bool tripletsAllowed);

inline constexpr int kLfoSyncDivisionCount = 43;

// Name of an LFO sync division, "32 bar" (0) to "fast" (42); empty outside that range.
std::string_view lfoSyncName(int index);
