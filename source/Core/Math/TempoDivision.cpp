/*
 * Converts tempo divisions and time settings into note lengths, names, seconds and scale factors,
 * without keeping state. Synced envelope times pass through syncDivisionLength, which counts from
 * short to long; the LFO names run from long to short.
 */
#include "source/Core/Math/TempoDivision.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<std::string_view, kLfoSyncDivisionCount> kLfoDivisionNames = {
    "32 bar", "24 bar", "32 bar t", "16 bar", "12 bar",  "16 bar t", "8 bar", "6 bar",  "8 bar t",
    "4 bar",  "3 bar",  "4 bar t",  "2 bar",  "1.5 bar", "2 bar t",  "bar",   "1/2.",   "bar t",
    "1/2",    "1/4.",   "1/2 t",    "1/4",    "1/8.",    "1/4 t",    "1/8",   "1/16.",  "1/8 t",
    "1/16",   "1/32.",  "1/16 t",   "1/32",   "1/64.",   "1/32 t",   "1/64",  "1/128.", "1/64 t",
    "1/128",  "1/256.", "1/128 t",  "1/256",  "1/512.",  "1/256 t",  "fast",
};

}  // namespace

double syncDivisionFromNormalized(float value, bool dottedAllowed, bool tripletsAllowed)
{
    if (!(value > 0.0f))  // also NaN
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    const int step = static_cast<int>(std::floor(value * 42.0f + 0.5f));
    // The float factor lies slightly above 1/3, so multiples of three do not truncate to the
    // octave below.
    const int octave = static_cast<int>(static_cast<float>(step) * 0.33333334f);
    // Rounding restores the exact power of two that the shortened ln 2 misses.
    double base = std::round(std::exp(octave * 0.6931472));
    const int kind = step % 3;
    // With dotted lengths refused, kind 2 falls back to the triplet factor: step 23 gives 0.375
    // dotted, 0.333 as a triplet and 0.25 plain.
    if (dottedAllowed && kind == 2)
        base *= 1.5;
    else if (tripletsAllowed && (kind == 1 || kind == 2))
        base *= 1.3333333;
    return base / 512.0;
}

std::string_view lfoSyncName(int index)
{
    if (index < 0 || index >= kLfoSyncDivisionCount)
        return {};
    return kLfoDivisionNames[static_cast<size_t>(index)];
}

double syncDivisionLength(int32_t n)
{
    if (n <= 0)
        return 0.0;
    n = std::min(n, 46);
    const double kinds[3] = {1.5, 1.0, 4.0 / 3.0};  // n mod 3 = 0, 1, 2
    // Using n - 1 groups each plain length with the triplet and dotted ones after it: 22, 23 and
    // 24 give 1/8, 1/6 and 3/16.
    return std::ldexp(1.0, (n - 1) / 3) / 1024.0 * kinds[n % 3];
}

double timeParamToSeconds(int32_t index, double x, bool synced, double tempo)
{
    constexpr double kEnvelopeMaxSeconds = 32.0;
    // NaN is caught first because clamp would pass it on to the integer conversion.
    const double v = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    if (!synced) {
        const bool stageTime = index == 0 || index == 1 || index == 2 || index == 4;
        return stageTime ? v * v * v * v * v * kEnvelopeMaxSeconds : 0.0;
    }
    if (!(tempo > 0.0))
        tempo = 120.0;
    // A whole note lasts four beats of 60 / tempo seconds: x = 0.5 picks division 23, 1/6 of a
    // whole note, or 0.333 s at 120.
    return syncDivisionLength(static_cast<int32_t>(std::floor(v * 46.0 + 0.5))) * 240.0 / tempo;
}

double lfoTimingSnapFactor(int32_t step)
{
    // Entries i and 18 - i are reciprocals around the neutral factor at step 9.
    static constexpr double kFactors[19] = {0.125,     1.0 / 7.0, 1.0 / 6.0, 0.2,       0.25, 1.0 / 3.0, 0.5,
                                            2.0 / 3.0, 0.75,      1.0,       4.0 / 3.0, 1.5,  2.0,       3.0,
                                            4.0,       5.0,       6.0,       7.0,       8.0};
    return kFactors[std::clamp(step, 0, 18)];
}
