#pragma once

#include <cstdint>

namespace distortion {

// The distortion shapes shared by the oscillators' distortion warps and the distortion effect,
// in the order of their menu ("DistortionModeNames").
enum Type : int32_t
{
    kTube = 0,
    kSoftClip,
    kHardClip,
    kDiode1,
    kDiode2,
    kLinFold,
    kSinFold,
    kZeroSquare,
    kDownsample,
    kAsym,
    kRectify,
    kXShaper,
    kXShaperAsym,
    kSineShaper,
    kStompBox,
    kTapeSat,
    kOverdrive,
    kSoftSat,
    kNumDistortions
};

}  // namespace distortion
