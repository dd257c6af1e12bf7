#pragma once
// The tempo-synced note lengths of the shifter's delay and the reverb's pre-delay: a knob value t
// picks one of 29 lengths from 1/96 beat to six beats, straight, dotted or triplet.
#include <cmath>

// e = floor(28 t + 0.5) + 13; seconds = 2^round(e / 3) x 120 x m / (4096 x tempo) with m = 1,
// 4/3, 3/4 for e mod 3 = 0, 1, 2 (t = 0.5: a sixteenth note; t = 1: six beats).
inline double syncedNoteSeconds(double t, double tempo)
{
    const int e = static_cast<int>(std::floor(28.0 * t + 0.5)) + 13;
    static constexpr double kFactors[3] = {1.0, 4.0 / 3.0, 0.75};
    const double power = std::floor(e / 3.0 + 0.5);
    return std::exp2(power) * 120.0 * kFactors[e % 3] / (4096.0 * tempo);
}
