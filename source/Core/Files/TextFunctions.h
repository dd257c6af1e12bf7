#pragma once

// Text helpers shared across the plug-in: natural ordering, trimming, replacing, joining and
// splitting, MIDI note names, version comparison and local time formatting.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Negative, zero or positive as a sorts before, with or after b; digit runs compare as numbers,
// letters ignore case. Null sorts before any text.
int naturalCompareNoCase(const char* a, const char* b);

// Removes leading and trailing ASCII characters that are not graphic; bytes >= 0x80 stay.
void trimNonPrinting(std::string& text);

std::string replaceAll(std::string_view text, std::string_view searched, std::string_view replacement);
std::string joinStrings(const std::vector<std::string>& items, std::string_view separator);
// Consecutive separators give empty pieces; a trailing separator gives no empty last piece.
std::vector<std::string> splitString(const std::string& text, char separator);

// "C#3" for 61 (with the octave), "C#" without; empty outside 0..127.
std::string midiNoteName(int note, bool withOctave);

// -1, 0 or 1 as the "major.minor.patch" text is older than, equal to or newer than this build.
int compareWithBuildVersion(const std::string& version);

// The local time formatted with strftime; empty when the result would exceed 79 characters.
std::string formatLocalTime(std::time_t time, const char* format);

// The integer at the start of the text as strtol reads it (blanks, a sign, digits; 0 without
// digits); nothing when it leaves the 32-bit range.
std::optional<int64_t> leadingInteger(std::string_view text);
