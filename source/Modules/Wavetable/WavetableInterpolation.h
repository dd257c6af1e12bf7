// Frames made between the key frames of a table. The key frames (those not marked interpolated,
// in order) are spread over all 256 positions, key i at round(i x 255 / (K - 1)), and every frame
// between two keys is made from them by the interpolation mode:
//   1 crossfade of the samples,
//   2 magnitudes and phases of the harmonics each interpolated (phases the short way round),
//   3 as 2 with the fundamental's phase at 0,
//   4 as 2 with every phase at 0.
// Mode 0 removes the made frames and leaves the key frames. The table's interpolation mode and
// the marks of the made frames are set. Message thread, under the processor's lock (every
// changed frame rebuilds its pyramid).
#pragma once

#include <cstdint>

class WavetableFrames;

inline constexpr int32_t kNumInterpolationModes = 5;

// False, changing nothing, for a mode outside 0..4.
bool bakeInterpolation(WavetableFrames& table, int32_t mode);
