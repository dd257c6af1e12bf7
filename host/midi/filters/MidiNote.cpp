/*
 * Converts between MIDI note numbers and their names. GetName and ParseName apply the same
 * octaveOffset, so a name written by one reads back as the same note in the other, and notes
 * outside 0 to 127 are clamped.
 */
#include "host/midi/filters/MidiNote.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const char* const flatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const char* const sharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int semitoneOf(char letter)
{
    switch (letter) {
    case 'C':
        return 0;
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
    case 'H':
        return 11;
    default:
        return -1;
    }
}

// A leading decimal number, clamped so that later arithmetic stays in range.
long readNumber(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return std::clamp(value, -100000L, 100000L);
}

}  // namespace

int CMidiNote::GetOctave(int note) const
{
    if (note < 0)
        return octaveOffset;
    return std::min(note, 127) / 12 + octaveOffset;
}

std::string CMidiNote::GetName(int note, bool sharps) const
{
    const int n = note < 0 ? 0 : (note > 127 ? 127 : note);
    return std::string((sharps ? sharpNames : flatNames)[n % 12]) + std::to_string(n / 12 + octaveOffset);
}

int CMidiNote::ParseName(const std::string& text) const
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    std::string name = text.substr(first, last - first);
    if (name.empty())
        return -1;
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Digits alone are a note number, so "200" gives 127 after clamping.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return static_cast<int>(std::clamp(readNumber(name), 0L, 127L));
    int semitone = semitoneOf(name[0]);
    if (semitone < 0)
        return -1;
    size_t octaveAt = 1;
    if (name.size() > 1 && name[1] == '#') {
        ++semitone;
        octaveAt = 2;
    } else if (name.size() > 1 && name[1] == 'B') {
        // Upper-casing has turned a flat sign into 'B', so "Db3" gives semitone 2 - 1 = 1 and
        // "bb3" is B flat.
        --semitone;
        octaveAt = 2;
    }
    // Without digits the octave reads as 0, so "C" gives 0 + (0 + 2) * 12 = 24 with the default
    // offset. The clamp also catches a C flat in the lowest octave, which would be -1.
    const long octave = readNumber(name.substr(octaveAt));
    return static_cast<int>(std::clamp(semitone + (octave - octaveOffset) * 12, 0L, 127L));
}
