/*
 * Turns the typed text into a sample count along one of two routes: digits and blanks are kept and
 * read as they stand, anything else must parse as a note and becomes its rounded period. Both
 * routes then meet in one conversion that sets the length and decides on the caption.
 */
#include "source/GUI/WTEditor/SplitLengthEntry.h"

#include "source/GUI/Views/WavetableDropTargets.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr size_t kMaxSplitText = 4;

// Blanks and control bytes pass too, so an empty text counts as a number and ends as length 0.
bool isNumberByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || c <= ' ';
}

// The note of a name: a letter A to G, an optional '#', an optional '-' and one digit.
std::optional<int32_t> noteOfName(std::string_view text)
{
    static constexpr int32_t kSemitones[] = {9, 11, 0, 2, 4, 5, 7};
    if (text.empty())
        return std::nullopt;
    const char letter = char(text[0] & ~0x20);
    if (letter < 'A' || letter > 'G')
        return std::nullopt;
    int32_t semitone = kSemitones[letter - 'A'];
    size_t at = 1;
    if (at < text.size() && text[at] == '#') {
        ++semitone;
        ++at;
    }
    const bool minus = at < text.size() && text[at] == '-';
    if (minus)
        ++at;
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    const int32_t digit = text[at] - '0';
    // Digit 0 adds 24, so -1 adds 12 and -2 adds nothing.
    if (minus)
        return semitone + (digit == 1 ? 12 : 0);
    return semitone + 12 * (digit + 2);
}

}  // namespace

std::optional<SplitLengthEntry> parseSplitLengthEntry(std::string_view text)
{
    if (text.size() > kMaxSplitText)
        return std::nullopt;
    SplitLengthEntry entry;
    bool number = true;
    for (const char c : text)
        number = number && isNumberByte(static_cast<unsigned char>(c));
    if (number) {
        entry.numberText = std::string(text);
    } else {
        const auto note = noteOfName(text);
        if (!note)
            return std::nullopt;
        // "A3" is 9 + 12 * 5 = 69, thus 440 Hz, and 44100 / 440 rounds to 100 samples.
        const double period = 44100. / (440. * std::pow(2., (*note - 69) / 12.));
        entry.numberText = std::to_string(int32_t(std::lround(period)));
    }
    entry.length = int32_t(std::atoi(entry.numberText.c_str()));
    entry.isCaption = entry.length >= 8;
    entry.shownText = entry.isCaption ? splitCaption(entry.length) : std::string();
    return entry;
}
