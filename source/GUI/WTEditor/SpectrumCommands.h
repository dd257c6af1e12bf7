// The commands of the wavetable editor's spectrum menu, on the values of its two bar views:
// 1024 values each, index k standing for harmonic k + 1; magnitudes in display form, phases in
// cycles. The page copies the views' values in, runs a command and copies them back.
#pragma once

#include <array>
#include <cstdint>

struct SpectrumBars
{
    static constexpr int32_t kCount = 1024;
    std::array<float, kCount> values{};
    bool evenOnly = false;
    bool oddOnly = false;
    bool snapToQuarters = false;
    // Magnitudes only: the user sees value x sqrt(n) for harmonic n.
    bool scaleByBinIndex = false;
};

// The entries of the spectrum menu by index (the index is the command).
enum SpectrumCommand : int32_t
{
    kSpectrumTitle = 0,
    kSpectrumClearAll = 2,
    kSpectrumClearHF = 3,
    kSpectrumClearLF = 4,
    kSpectrumGenerateSaw = 6,
    kSpectrumRandomLow16 = 7,
    kSpectrumRandomLow64 = 9,
    kSpectrumRandomHalfLow16 = 10,
    kSpectrumRandomHalfLow64 = 12,
    kSpectrumRandomAll = 13,
    kSpectrumRandomGaps = 14,
    kSpectrumProgressiveFade = 15,
    kSpectrumOctaveUp = 16,
    kSpectrumOctaveDown = 17,
    kSpectrumRepeatBinGroup = 18,
    kSpectrumEvenOnly = 20,
    kSpectrumOddOnly = 21,
    kSpectrumSnapQuarters = 22,
    kSpectrumScaleByBinIndex = 23,
    // The text box's formula, run again by the repeat button.
    kSpectrumFormula = 1000,
};

enum class SpectrumOutcome
{
    Nothing,      // no such command, or it had nothing to work on
    FlagsOnly,    // a drawing switch changed; nothing is sent
    ValuesEdited  // the bars changed: the page redraws and sends the spectrum as a table
};

// Runs command `index` from the menu of the phase view (onPhases) or the magnitude view;
// cursorBin is the bin under the pointer when the menu opened (negative: none). Random values
// come from the C library's rand().
SpectrumOutcome runSpectrumCommandOn(int32_t index, bool onPhases, int32_t cursorBin,
                                     SpectrumBars& magnitudes, SpectrumBars& phases);

// Divides every magnitude by their peak when the peak is above 0.0001.
void normaliseMagnitudes(SpectrumBars& magnitudes);
