// The warp modes of the oscillator slots: the two mode lists, the working amount of a mode, the
// phase functions of the wavetable kind, the distortion shaper and the cross-modulation source and
// kind of each mode.
#pragma once

#include "source/DSP/DistortionType.h"

#include <cstdint>

namespace warp {

enum Mode : int32_t
{
    kNoWarp = 0,
    kSync,
    kBendPos,
    kBendNeg,
    kBendPosNeg,
    kPWM,
    kASYMPos,
    kASYMNeg,
    kASYMPosNeg,
    kFlip,
    kDLM,
    kRemap_1,
    kRemap_2,
    kRemap_3,
    kRemap_4,
    kQuantize,
    kEvenOdd,
    kFilterLPF,
    kFilterHPF,
    kDistTube,
    kDistSoftClip,
    kDistHardClip,
    kDistDiode1,
    kDistDiode2,
    kDistLinFold,
    kDistSinFold,
    kDistZeroSquare,
    kDistAsym,
    kDistRectify,
    kDistSineShaper,
    kDistStompBox,
    kDistTapeSat,
    kDistSoftSat,
    kFM_OSC,
    kFM_OSC2,
    kFM_NOISE,
    kFM_SUB,
    kFM_FILT1,
    kFM_FILT2,
    kFMX_OSC,
    kFMX_OSC2,
    kFMX_NOISE,
    kFMX_SUB,
    kFMX_FILT1,
    kFMX_FILT2,
    kFMP_OSC,
    kFMP_OSC2,
    kFMP_NOISE,
    kFMP_SUB,
    kFMP_FILT1,
    kFMP_FILT2,
    kPD_OSC,
    kPD_OSC2,
    kPD_NOISE,
    kPD_SUB,
    kPD_FILT1,
    kPD_FILT2,
    kSelfPD,
    kAM_OSC,
    kAM_OSC2,
    kAM_NOISE,
    kAM_SUB,
    kAM_FILT1,
    kAM_FILT2,
    kRM_OSC,
    kRM_OSC2,
    kRM_NOISE,
    kRM_SUB,
    kRM_FILT1,
    kRM_FILT2,
    kNumWarpModes,
    kFirstDrawable = kSync,
    kLastDrawable = kDistSoftSat
};

// The sample-based kinds' list is the wavetable list without its modes 1..16.
constexpr int32_t kNumSampleWarpModes = kNumWarpModes - 16;

using DistortionType = distortion::Type;
using enum distortion::Type;

// The mode a menu value selects: min(int(count x), count - 1); NaN and negatives select 0.
int32_t warpModeFromMenu(double value, int32_t count);
// The wavetable-list mode of a sample-list mode (0 stays 0, the others skip modes 1..16).
int32_t warpModeFromSampleMode(int32_t sampleMode);

// The working amount of a wavetable-list mode for a knob value x (0..1).
float warpModeAmount(float x, int32_t mode);

// Warps phase (0..1) by the modes 2..15 of the wavetable list with working amount a; remap is the
// slot's 65,536-entry remap curve (the remap modes leave the phase alone without one). Any other
// mode leaves the phase unchanged.
void phaseWarp(const float* remap, double& phase, float a, int32_t mode);
// Whether a mode is one of the Bend modes.
constexpr bool isBendMode(int32_t mode)
{
    return mode == kBendPos || mode == kBendNeg || mode == kBendPosNeg;
}
// How fast phaseWarp's phase moves against the phase at phase (its derivative) for the Bend modes
// with working amount a; 1 for the other modes. Inline: the wavetable reads ask for it per sample.
inline float phaseWarpRate(double phase, float a, int32_t mode)
{
    if (!isBendMode(mode))
        return 1.0f;
    // Both halves are ratios of linear functions of the phase: their derivative is
    // a (1 - a) / denominator^2, from a / (1 - a) at the ends to (1 - a) / a in the middle.
    const auto p = float(phase);
    const float denominator =
        p < 0.5f ? (4.0f * a - 2.0f) * p - a + 1.0f : (2.0f * a - 1.0f) * (2.0f * p - 1.0f) - a;
    const float rate = a * (1.0f - a) / (denominator * denominator);
    return rate >= 0.0f ? rate : 0.0f;
}

// The distortion shaper of type 0..17; other types pass the sample through.
float distortionShape(float x, int32_t type, float a);
// The distortion type of a kDist... mode, 0 for the other modes.
int32_t distortionTypeOfMode(int32_t mode);

// Cross-modulation source (1 first other main oscillator, 2 second, 3 sub, 4 noise, 5 filter 1,
// 6 filter 2) and kind (1 FM, 2 exponential FM, 3 linear FM, 4 PD, 5 AM, 6 RM) of a
// wavetable-list mode; 0 and 0 for the others.
struct CrossModSelector
{
    int32_t source = 0;
    int32_t kind = 0;
};
CrossModSelector crossModSelector(int32_t mode);

}  // namespace warp
