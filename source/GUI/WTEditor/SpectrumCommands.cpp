/*
 * Applies one menu command in place to the magnitudes or phases of a spectrum.
 * runSpectrumCommandOn picks the bars by onPhases, and the helpers above it do the clearing,
 * random filling, octave shifts and group copies. Commands that need a bin under the pointer
 * return Nothing before they touch a value. Index k holds harmonic k + 1, and the octave and
 * falloff arithmetic rests on that offset. Random commands draw on the shared state of rand(), so
 * their results depend on earlier calls to it.
 */
#include "source/GUI/WTEditor/SpectrumCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t kBars = SpectrumBars::kCount;

// One over the square root of the harmonic number: 1 at index 0, 0.5 at index 3.
float binFall(int32_t k)
{
    return std::sqrt(1.f / float(k + 1));
}

// The range is half open, and clamping both ends lets a bin past the end clear nothing instead of
// writing outside the array.
void zeroRange(SpectrumBars& bars, int32_t first, int32_t last)
{
    first = std::clamp(first, 0, kBars);
    last = std::clamp(last, 0, kBars);
    std::fill(bars.values.begin() + first, bars.values.begin() + last, 0.f);
}

// The lowest `count` values: set when rand() mod 4 is 3, else cleared.
void randomiseSparse(SpectrumBars& bars, int32_t count, float level)
{
    for (int32_t k = 0; k < count; ++k)
        bars.values[size_t(k)] = std::rand() % 4 == 3 ? level : 0.f;
}

void randomiseSteps(SpectrumBars& bars, int32_t count, bool onPhases)
{
    for (int32_t k = 0; k < count; ++k) {
        // The steps 0, 1 and 2 become 0, 0.25 and 0.5 cycle for phases, or 0, 0.5 and 1 for
        // magnitudes before the falloff.
        const float step = float(std::rand() % 3);
        if (onPhases)
            bars.values[size_t(k)] = step * 0.25f;
        else
            bars.values[size_t(k)] = step * 0.5f * (bars.scaleByBinIndex ? binFall(k) : 1.f);
    }
}

void randomiseGaps(SpectrumBars& bars)
{
    float factor = 1.f;
    for (int32_t k = 0; k < kBars;) {
        const int32_t run = std::min(std::rand() % 9, kBars - k);
        for (int32_t i = k; i < k + run; ++i)
            bars.values[size_t(i)] *= factor;
        // The first run is kept, the next is silenced, and so on in turn. A run of length 0 flips
        // the factor without moving k, so two runs of the same kind can then join.
        factor = factor == 1.f ? 0.f : 1.f;
        k += run;
    }
}

void shiftOctaveUp(SpectrumBars& bars)
{
    auto& v = bars.values;
    // From the top down, so that each value is read before a write lands on it. Harmonic 3 at
    // index 2 moves to harmonic 6 at index 5, and the upper half of the harmonics drops out.
    for (int32_t n = kBars / 2 - 1; n >= 0; --n) {
        v[size_t(2 * n + 1)] = v[size_t(n)];
        v[size_t(2 * n)] = 0.f;
    }
}

void shiftOctaveDown(SpectrumBars& bars)
{
    auto& v = bars.values;
    // Going upwards, the reads at 2n + 1 stay ahead of the writes. Harmonic 6 becomes harmonic 3,
    // while odd harmonics have no place an octave lower and are lost.
    for (int32_t n = 0; n < kBars / 2; ++n)
        v[size_t(n)] = v[size_t(2 * n + 1)];
    std::fill(v.begin() + kBars / 2, v.end(), 0.f);
}

// Copies of the values below the cursor's bin group, written after it up to the end.
void repeatBinGroup(SpectrumBars& bars, int32_t cursorBin, bool convertScale)
{
    auto& v = bars.values;
    const int32_t group = cursorBin + 1;
    // Copying happens in the scale the user sees, so a copy stands as high as its source. With bin
    // 0 at 1 as the whole group, the copy at index 3 is stored as 1 / sqrt(4) = 0.5.
    if (convertScale)
        for (int32_t k = 0; k < std::min(group, kBars); ++k)
            v[size_t(k)] *= std::sqrt(float(k + 1));
    for (int32_t start = group; start < kBars - 1 - cursorBin; start += group)
        for (int32_t k = 0; k < group && start + k < kBars; ++k)
            v[size_t(start + k)] = v[size_t(k)];
    if (convertScale)
        for (int32_t k = 0; k < kBars; ++k)
            v[size_t(k)] *= binFall(k);
}

}  // namespace

void normaliseMagnitudes(SpectrumBars& magnitudes)
{
    float peak = 0.f;
    for (float value : magnitudes.values)
        peak = std::max(peak, value);
    if (peak > 0.0001f)
        for (float& value : magnitudes.values)
            value /= peak;
}

SpectrumOutcome runSpectrumCommandOn(int32_t index, bool onPhases, int32_t cursorBin,
                                     SpectrumBars& magnitudes, SpectrumBars& phases)
{
    SpectrumBars& bars = onPhases ? phases : magnitudes;
    // The clearing commands of the magnitude menu clear the phases too.
    const auto clear = [&](int32_t first, int32_t last) {
        zeroRange(bars, first, last);
        if (!onPhases)
            zeroRange(phases, first, last);
    };
    switch (index) {
    case kSpectrumClearAll:
        clear(0, kBars);
        break;
    case kSpectrumClearHF:
        if (cursorBin < 0)
            return SpectrumOutcome::Nothing;
        clear(cursorBin, kBars);
        break;
    case kSpectrumClearLF:
        if (cursorBin < 0)
            return SpectrumOutcome::Nothing;
        // The bin under the pointer is cleared too. The minimum is taken before the + 1, so a
        // large cursorBin cannot overflow.
        clear(0, std::min(cursorBin, kBars - 1) + 1);
        break;
    case kSpectrumGenerateSaw:
        for (int32_t k = 0; k < kBars; ++k)
            bars.values[size_t(k)] = binFall(k);
        break;
    case kSpectrumRandomLow16:
    case kSpectrumRandomLow16 + 1:
    case kSpectrumRandomLow64:
        // The three consecutive indices give 16, 32 and 64 bars through the shift, so their enum
        // values must stay adjacent.
        randomiseSparse(bars, 16 << (index - kSpectrumRandomLow16), onPhases ? 0.5f : 1.f);
        break;
    case kSpectrumRandomHalfLow16:
    case kSpectrumRandomHalfLow16 + 1:
    case kSpectrumRandomHalfLow64:
        randomiseSteps(bars, 16 << (index - kSpectrumRandomHalfLow16), onPhases);
        break;
    case kSpectrumRandomAll:
        for (int32_t k = 0; k < kBars; ++k)
            bars.values[size_t(k)] = std::sqrt(float(std::rand() % 256) / 256.f);
        if (bars.scaleByBinIndex)
            for (int32_t k = 0; k < kBars; ++k)
                bars.values[size_t(k)] *= binFall(k);
        break;
    case kSpectrumRandomGaps:
        randomiseGaps(bars);
        break;
    case kSpectrumProgressiveFade:
        for (int32_t k = 0; k < kBars; ++k)
            bars.values[size_t(k)] *= binFall(k);
        break;
    case kSpectrumOctaveUp:
    case kSpectrumOctaveDown:
        if (index == kSpectrumOctaveUp)
            shiftOctaveUp(bars);
        else
            shiftOctaveDown(bars);
        if (!onPhases && bars.scaleByBinIndex)
            normaliseMagnitudes(bars);
        break;
    case kSpectrumRepeatBinGroup:
        // Without a bin under the pointer there is no group to repeat.
        if (cursorBin < 0)
            return SpectrumOutcome::Nothing;
        repeatBinGroup(bars, cursorBin, !onPhases && bars.scaleByBinIndex);
        if (!onPhases)
            repeatBinGroup(phases, cursorBin, false);
        break;
    case kSpectrumEvenOnly:
        bars.evenOnly = !bars.evenOnly;
        // Switching one filter on switches the other off; both can be off together.
        if (bars.evenOnly)
            bars.oddOnly = false;
        return SpectrumOutcome::FlagsOnly;
    case kSpectrumOddOnly:
        bars.oddOnly = !bars.oddOnly;
        if (bars.oddOnly)
            bars.evenOnly = false;
        return SpectrumOutcome::FlagsOnly;
    case kSpectrumSnapQuarters:
        bars.snapToQuarters = !bars.snapToQuarters;
        return SpectrumOutcome::FlagsOnly;
    case kSpectrumScaleByBinIndex:
        if (onPhases)
            return SpectrumOutcome::Nothing;
        magnitudes.scaleByBinIndex = !magnitudes.scaleByBinIndex;
        normaliseMagnitudes(magnitudes);
        break;
    default:
        return SpectrumOutcome::Nothing;
    }
    return SpectrumOutcome::ValuesEdited;
}
