// Band-limited single cycles of the basic shapes, made from their harmonic series: the sub
// oscillator's six tables and the frames of the built-in default wavetable.
#pragma once

#include <cstdint>

enum class BasicShape : int32_t
{
    Sine = 0,
    RoundRect,  // a square with rounded edges: tanh(3 sin x) / tanh(3)
    Triangle,
    Saw,  // rising ramp
    Square,
    Pulse,  // 25 % duty, without its DC offset
    Count
};

// Writes one cycle of `length` samples (a power of two from 8 to 16,384) starting at phase 0,
// holding harmonics 1..maxHarmonic (at most length / 2 - 1) and scaled to a peak of exactly 1.
// Allocates; false for an unusable length or shape.
bool renderBasicShape(BasicShape shape, float* out, int length, int maxHarmonic);

// Magnitude of harmonic k (k >= 1) of the shape's ideal series before the peak scaling; the
// rounded square, which has no closed form, answers its measured series. 0 for shapes without
// that harmonic.
double basicShapeHarmonic(BasicShape shape, int k);
