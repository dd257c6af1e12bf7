// The spectral oscillator's warp modes (88 per slot) and the operations on one frame's spectrum:
// the spectral warps, the partial warps, the band limits and the filter shape. Spectra are 2048
// bins of interleaved (real, imaginary) floats.
#pragma once

#include <cstdint>

namespace spectral {

inline constexpr int32_t kBins = 2048;

enum WarpMode : int32_t
{
    kNoWarp = 0,
    kDetune,
    kSmear,
    kSpread,
    kAddharmonics,
    kAddsubharmonics,
    kGate,
    kRobotize,
    kSpectralShift,
    kMirror,
    kPeakFollow,
    kPeakOctaveUp,
    kPeakOctaveDown,
    kPeakHarmUp,
    kPeakHarmDown,
    kPeakHarmSweep,
    kShepardNarrow,
    kShepardFilter,
    kSpectralComb,
    kSpectralPitchShift,
    kSpectralPitchShiftNew,
    kSpectralPhaseTwist,
    kSpectralFormantShift,
    kMask_OSC,
    kMask_FILT2 = kMask_OSC + 5,
    kVocode_OSC,
    kVocode_FILT2 = kVocode_OSC + 5,
    kFilterLPF,
    kFilterHPF,
    kDistTube,
    kDistSoftSat = kDistTube + 13,
    kFM_OSC,
    kPD_FILT2 = kFM_OSC + 23,
    kSelfPD,
    kAM_OSC,
    kRM_FILT2 = kAM_OSC + 11,
    kNumWarpModes
};
static_assert(kNumWarpModes == 88);

// Cross-modulation source (1, 2 the other main oscillators, 3 sub, 4 noise, 5, 6 the filters) and
// kind (1 FM, 2 exponential FM, 3 linear FM, 4 PD, 5 AM, 6 RM, 7 mask sample, 8 vocoder sample).
int32_t warpSource(int32_t mode);
int32_t warpKind(int32_t mode);
// The shared distortion type of modes kDistTube..kDistSoftSat (0 for the others).
int32_t warpDistortionType(int32_t mode);
// The amount a mode works with for a knob value a.
float shapedWarpAmount(int32_t mode, float a);
inline bool isMaskMode(int32_t m)
{
    return m >= kMask_OSC && m <= kMask_FILT2;
}
inline bool isVocoderMode(int32_t m)
{
    return m >= kVocode_OSC && m <= kVocode_FILT2;
}
inline bool isShepardMode(int32_t m)
{
    return m == kShepardNarrow || m == kShepardFilter;
}

// One spectral warp on r, with the work buffer s (2048 bins) and the channel's previous output
// spectrum p (advanced by one hop); modes without a spectral operation leave r as it is.
void spectralWarp(float* r, float* s, int32_t mode, float x, float c, const float* p);
// Whether spectralWarp changes the spectrum in the given mode (else it leaves it as it is).
bool changesSpectrum(int32_t mode);

struct Partial
{
    float position;   // power-weighted centre, in bins
    float frequency;  // normalised: (position + 1/2) x ratio / 4096
    float moved;      // the position after the warps
    float shift;      // position - moved
};
// The partial warps (Detune, Spread) on the n partials, with the smoothed power envelope E.
void warpPartials(int32_t mode, float x, float c, Partial* partials, int32_t n, const float* envelope);

// Band limits: hard (bins below lo and from hi up silenced) or smooth (fourth-order slopes, -3 dB at
// the limits). stride 2 for complex bins, 1 for magnitudes.
void applyBandLimits(float* r, int32_t lo, int32_t hi, bool smooth, int32_t stride);
// The filter shape of a 2048-value table on a log-frequency axis moved by shift (-1..1), with wet
// 0..1; a null table has no effect.
void spectralFrameShape(float* r, const float* table, double shift, double wet, int32_t stride);
// The same in two steps: the 2048 gains of a table, shift and wet, then r scaled by them.
void frameShapeGains(const float* table, double shift, double wet, float* gains);
void applyGains(float* r, const float* gains, int32_t stride);

}  // namespace spectral
