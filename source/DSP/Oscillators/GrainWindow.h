// The ten window shapes of a grain, evaluated in closed form at a position of the grain.
#pragma once

#include <cstdint>

enum GrainWindowShape : int32_t
{
    kWindowHann = 0,
    kWindowWelch,
    kWindowGaussian,
    kWindowBlackmanHarris,
    kWindowSinc,
    kWindowTukey,
    kWindowTriangle,
    kWindowTrapezoid,
    kWindowExpDec,
    kWindowExpDecRev,
    kNumWindowShapes
};

// The window of a shape at x (0..1 through the grain) with amount p (0 flat, 1 full shape) and
// skew s (0.5 symmetric; the peak moves to x = s); 0 for a shape outside the list.
float grainWindowValue(int32_t shape, float x, float p, float s);
// grainWindowValue of count windows of one shape, amount p and skew s at x[k] into out[k]: Hann
// windows four at a time side by side, each equal to grainWindowValue bit for bit.
void grainWindowValues(int32_t shape, const float* x, float p, float s, float* out, int32_t count);
// cos(2 pi u) for u in 0..1 by the odd polynomial the windows share.
float grainWindowCosine(float u);
