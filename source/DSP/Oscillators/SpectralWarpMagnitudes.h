// The spectral warps on a spectrum of magnitudes (one float a bin), for displays that show what a
// warp does to a sound's spectrum: the same operations as spectralWarp, where a bin's value is its
// magnitude and operations that only turn phases leave it as it is.
#pragma once

#include <cstdint>

namespace spectral {

// One warp on the 2048 magnitudes m, with a work buffer s of 2048 floats and the previous
// magnitudes p (null: Smear leaves out its pull towards them).
void spectralWarpMagnitudes(float* m, float* s, int32_t mode, float x, float c, const float* p);

}  // namespace spectral
