// The marker comment of wavetable WAV files: "<!>" + frame size + " " + 8 flag digits +
// " wavetable (" + the maker's address + ")". The first flag digit is the interpolation mode,
// the second (text index 9) marks factory content; the other digits are '0'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct WavetableComment
{
    bool marked = false;        // the text starts with the wavetable marker
    int32_t frameSize = 0;      // 0 when absent or unusable (not digits, below 8, above 16,384)
    int32_t interpolation = 0;  // the first flag digit, 0 when it is not a digit
    bool factory = false;       // second flag digit '1'
};

WavetableComment parseWavetableComment(std::string_view text);

// The comment the table writer stores: frame size 2048 unless given, interpolation mode 0..9.
std::string makeWavetableComment(int32_t interpolationMode, bool factory = false, int32_t frameSize = 2048);
