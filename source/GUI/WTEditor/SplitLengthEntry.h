// The import split length typed into the wavetable editor's text box: a number of samples, or a
// note name ("C3", "F#-1") that stands for its period at 44100 Hz.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SplitLengthEntry
{
    // The split length in samples (0 for an empty text).
    int32_t length = 0;
    // The length as the text box shows it after a note name, else the text as typed.
    std::string numberText;
    // What the text box holds afterwards: the split caption for 8 samples and more, else nothing
    // (the empty box shows its placeholder).
    std::string shownText;
    // True when shownText is the caption (drawn in the green font colour, else the basic one).
    bool isCaption = false;
};

// The entry a text of at most 4 bytes makes; none for a longer text or one that is neither a
// number nor a note name. Bytes from 0x80 on count as letters.
std::optional<SplitLengthEntry> parseSplitLengthEntry(std::string_view text);
