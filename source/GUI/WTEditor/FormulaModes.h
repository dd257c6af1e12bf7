// What a formula of the wavetable editor's text box works on, read from its letters.
#pragma once

#include <string_view>

struct FormulaModes
{
    bool multiTable = false;      // 'z' or 'y' anywhere
    bool usesY = false;           // 'y' anywhere
    bool magnitude = false;       // 'q' not followed by 'r'
    bool phase = false;           // 'p' neither followed by 'i' nor preceded by 'x'
    bool perTableRandom = false;  // "rrnd"
    bool usesInput = false;       // "in" at the start or not preceded by 's' or 'r'
    bool usesSelection = false;   // "sel"

    // Magnitude mode wins when both frequency modes are found.
    bool frequencyDomain() const { return magnitude || phase; }
    bool phaseMode() const { return phase && !magnitude; }
    // Values per table: 1024 harmonics in a frequency mode, else 2048 samples.
    int length() const { return frequencyDomain() ? 1024 : 2048; }
};

FormulaModes detectFormulaModes(std::string_view text);
