// The adaptive two-stage smoother of note expressions and pressures: the further its two stages
// are apart, the faster both move, so a jump settles quickly and small moves stay smooth.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

struct ExpressionSmoother
{
    static constexpr double kSettled = 0.0001;
    static constexpr double kSensitivity = 2.0;

    double state = 0.0;
    double output = 0.0;
    double sensitivity = kSensitivity;
    double coefficient = 0.0;
    double target = 0.0;

    // The base coefficient for a sample rate: 2b / (b + 1) with b = tan(32 pi / rate).
    static double baseCoefficient(double sampleRate)
    {
        const double b = std::tan(100.53096491487338 / sampleRate);
        return 2.0 * b / (b + 1.0);
    }

    void start(double value, double base)
    {
        state = output = value;
        sensitivity = kSensitivity;
        coefficient = base;
    }

    // One step; answers the value delivered. `finished` tells that it reached its target.
    double step(bool& finished)
    {
        const double c = std::min(1.0, std::fabs(state - output) * sensitivity + coefficient);
        state += (target - state) * c;
        output += (state - output) * c;
        finished = std::fabs(output - target) < kSettled;
        return finished ? target : output;
    }
};

// One note's smoothing state of one of its expressions, as notes and voices keep five in a row
// (volume, pan, tuning, brightness, pressure): the smoother's two stages, its factor, coefficient
// and target, and the place of the glide that drives it in its owner's list (-1 while none does).
struct NoteExpressionSlot : ExpressionSmoother
{
    static constexpr int32_t kCount = 5;
    // The coefficient a slot starts with: a 2 Hz pole at 44.1 kHz, 1 - e^(-2 pi 2 / 44100). A
    // glide replaces it with the rate's own.
    static constexpr double kInitialCoefficient = 2.8491112358256947e-4;

    NoteExpressionSlot() { coefficient = kInitialCoefficient; }

    int32_t glide = -1;
};

// Five slots back to their first state: no glide, both stages and the target 0, the factor 2 and
// the initial coefficient.
inline void initNoteExpressionSlots(std::span<NoteExpressionSlot, NoteExpressionSlot::kCount> slots)
{
    for (NoteExpressionSlot& slot : slots)
        slot = NoteExpressionSlot{};
}
