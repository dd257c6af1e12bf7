// A text box entry that begins with a double quote is spoken: `"[sing,divisor,speed,pitch,mouth,
// throat]text"` (the settings list and the closing quote are optional), and the speech replaces
// the focused oscillator's table set with consecutive slices of it.
#pragma once

#include "source/GUI/WTEditor/SpeechSynth.h"

#include <optional>
#include <string>
#include <string_view>

class IFormulaTarget;

namespace speech {

struct SpeechEntry
{
    SpeechSettings settings;
    std::string text;
};

// Each table takes 1024 bytes of speech, every byte twice.
inline constexpr size_t kBytesPerTable = 1024;

// Nothing when the text is no speech entry (it then goes to the formula evaluator).
std::optional<SpeechEntry> parseSpeechEntry(std::string_view text);

// The bytes of a rendered entry, and how many tables they fill.
struct SpokenText
{
    std::vector<uint8_t> bytes;
    std::vector<bool> written;
    int tables = 0;
    // A byte as a sample: levels around 128 scaled by 1/128, silence where nothing was written.
    float sample(size_t index) const
    {
        return index < bytes.size() && written[index] ? (float(bytes[index]) - 128.0f) / 128.0f : 0.0f;
    }
};
// Nothing when the text cannot be spoken (no rule takes a character, or no phoneme string).
std::optional<SpokenText> speakEntry(const SpeechEntry& entry);

}  // namespace speech

// The text box's entry point: true when `text` was a speech entry (spoken or not). A spoken entry
// sends the undo snapshot, clears the table set and writes one table per 1024 bytes of speech
// (each byte twice); speech too short for one table sends nothing.
bool renderSpeechText(std::string_view text, IFormulaTarget& target);
