/*
 * Small text helpers that keep no state between calls. Ordering, digit tests and number parsing go
 * byte by byte with ASCII rules, so UTF-8 text passes through without being decoded. Versions are
 * compared as three integers, not as text, against the version built into the program. Input that
 * gives no result is reported by an empty string or an empty optional rather than an exception.
 */
#include "source/Core/Files/TextFunctions.h"

#include "source/Core/ProductInfo.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace {

constexpr const char* kBuildVersion = product::kVersion;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Going through signed char makes bytes from 0x80 negative, so they sort before ASCII on every
// platform, whether plain char is signed or not.
signed char foldedUpper(char c)
{
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return static_cast<signed char>(c);
}

// Parts that sscanf does not reach keep their zero, so "2.1" reads as 2.1.0 and text without a
// leading number as 0.0.0.
void readVersion(const char* text, int parts[3])
{
    parts[0] = parts[1] = parts[2] = 0;
    std::sscanf(text, "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
}

}  // namespace

int naturalCompareNoCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) {
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    }
    while (*a != 0 && *b != 0) {
        // Compares whole digit runs without converting them, so long numbers cannot overflow. With
        // leading zeros skipped, the longer run is the larger number: in "Bass 2" and "Bass 10"
        // the lengths 1 and 2 put "Bass 2" first. Runs of equal length are decided by their first
        // differing digit.
        if (isDigit(*a) && isDigit(*b)) {
            int zerosA = 0;
            int zerosB = 0;
            while (*a == '0') {
                ++a;
                ++zerosA;
            }
            while (*b == '0') {
                ++b;
                ++zerosB;
            }
            int lengthA = 0;
            int lengthB = 0;
            while (isDigit(a[lengthA])) {
                ++lengthA;
            }
            while (isDigit(b[lengthB])) {
                ++lengthB;
            }
            if (lengthA != lengthB) {
                return lengthA - lengthB;
            }
            for (int i = 0; i < lengthA; ++i) {
                if (a[i] != b[i]) {
                    return a[i] - b[i];
                }
            }
            // Equal numbers are ordered by their leading zeros, so "1" comes before "01" and
            // differently written names do not compare as equal here.
            if (zerosA != zerosB) {
                return zerosA - zerosB;
            }
            a += lengthA;
            b += lengthB;
            continue;
        }
        int difference = foldedUpper(*a) - foldedUpper(*b);
        if (difference != 0) {
            return difference;
        }
        ++a;
        ++b;
    }
    // One text has ended, and a text that is a prefix of the other sorts first.
    if (*a == 0) {
        return *b == 0 ? 0 : -1;
    }
    return 1;
}

void trimNonPrinting(std::string& text)
{
    // The space (0x20) and DEL (0x7F) both count as not printing. A text made only of such
    // characters becomes empty, because last stops at first.
    auto printing = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (byte > 0x20 && byte < 0x7F);
    };
    size_t first = 0;
    while (first < text.size() && !printing(text[first])) {
        ++first;
    }
    size_t last = text.size();
    while (last > first && !printing(text[last - 1])) {
        --last;
    }
    text = text.substr(first, last - first);
}

std::string replaceAll(std::string_view text, std::string_view searched, std::string_view replacement)
{
    // An empty search text would be found again at the same position forever.
    if (searched.empty() || text.size() < searched.size()) {
        return std::string(text);
    }
    std::string out;
    size_t pos = 0;
    for (size_t found = text.find(searched); found != std::string_view::npos;
         found = text.find(searched, pos)) {
        out.append(text.substr(pos, found - pos));
        out.append(replacement);
        // The search continues in the source text after the match, so inserted replacements are
        // not searched again: replacing "a" by "aa" ends normally.
        pos = found + searched.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string joinStrings(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(items[i]);
    }
    return out;
}

std::vector<std::string> splitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    // getline yields nothing for an empty text, so that gives no pieces, while "a,,b," gives "a",
    // "" and "b".
    for (std::string piece; std::getline(stream, piece, separator);) {
        pieces.push_back(piece);
    }
    return pieces;
}

std::string midiNoteName(int note, bool withOctave)
{
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127) {
        return {};
    }
    std::string name = kNames[note % 12];
    if (withOctave) {
        // Octaves start at -2: note 0 is "C-2", 61 gives 61 / 12 - 2 = 3, and 127 is "G8".
        name += std::to_string(note / 12 - 2);
    }
    return name;
}

int compareWithBuildVersion(const std::string& version)
{
    int text[3];
    int build[3];
    readVersion(version.c_str(), text);
    readVersion(kBuildVersion, build);
    for (int i = 0; i < 3; ++i) {
        // The first differing part decides, compared as a number, so 1.10.0 is newer than 1.9.5.
        if (text[i] != build[i]) {
            return text[i] < build[i] ? -1 : 1;
        }
    }
    return 0;
}

std::string formatLocalTime(std::time_t time, const char* format)
{
    std::tm local{};
    if (format == nullptr || localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[80];
    // strftime returns 0 when the text and its terminator do not fit, and the buffer's contents
    // are then not used.
    size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

std::optional<int64_t> leadingInteger(std::string_view text)
{
    size_t i = 0;
    // The cast matters because isspace is undefined for negative char values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps value itself from overflowing, however long the digit
        // run: it never passes 2147483647 * 10 + 9, far inside 64 bits.
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return negative ? -value : value;
}
