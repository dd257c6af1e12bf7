/*
 * Turns text lines into MIDI file bytes, appended to the caller's vector as each token is read.
 * convert feeds complete lines to convertLine, which skips blanks, cuts off a word with nextWord
 * and picks a writer by the word's first character, or else by its quote mark, comma or length.
 * The writers check a word before they push any of its bytes, so after a failure `out` still holds
 * what the earlier tokens gave. Failures travel back as false, after one message to the log.
 */
#include "source/Modules/Clips/MidiTextReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace {

constexpr std::string_view kSpaces = " \t\n";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The result is always false, so a writer can log and fail in one return statement.
bool wordError(std::string_view word, int line, std::string_view message, std::ostream& log)
{
    log << "Error on line " << line << " at token: " << word << "\n" << message << "\n";
    log.flush();
    return false;
}

bool tokenError(int line, std::string_view message, std::ostream& log)
{
    log << "Error on line: " << line << ": " << message << "\n";
    log.flush();
    return false;
}

// Sign and digits at the start of `text`, as far as they go; larger values saturate.
int64_t leadingInteger(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Values stop at 2^62. Below a tenth of that, one more digit cannot overflow, and the negation
    // on return always fits. Text without digits gives 0.
    constexpr int64_t kLimit = int64_t{1} << 62;
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        value = value >= kLimit / 10 ? kLimit : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// The view may end in the middle of a longer string, while strtod needs a terminating NUL, hence
// the copy. Text that does not start with a number gives 0.0.
double leadingFloat(std::string_view text)
{
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// Pushes the low `count` bytes of the value, most significant first unless littleEndian is set:
// 500000 in 3 bytes gives 07 A1 20. Negative integers arrive in two's complement, so -2 in 2 bytes
// gives FF FE.
void putBytes(std::vector<uint8_t>& out, uint64_t value, int count, bool littleEndian)
{
    for (int i = 0; i < count; ++i) {
        const int shift = littleEndian ? i * 8 : (count - 1 - i) * 8;
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Writes 7 bits per byte, highest group first, with the top bit set on every byte except the last.
// Leading zero groups are skipped, later ones are kept: 200 gives 81 48, and 16384 gives 81 80 00.
void writeVariableLengthValue(std::vector<uint8_t>& out, uint32_t value)
{
    bool started = false;
    for (int shift = 28; shift > 0; shift -= 7) {
        const auto group = static_cast<uint8_t>((value >> shift) & 0x7F);
        started = started || group != 0;
        if (started)
            out.push_back(group | 0x80);
    }
    // The lowest group is written even when it is zero, so the value 0 still becomes one byte, 00.
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

// Looks only at the character after the letter. A lone sign passes too and is read as 0, which the
// tempo token then refuses.
bool startsNumber(std::string_view token)
{
    if (token.size() < 2)
        return false;
    const char c = token[1];
    return isDigit(c) || c == '.' || c == '-' || c == '+';
}

}  // namespace

bool MidiTextReader::convert(std::istream& in, std::vector<uint8_t>& out, std::ostream& log)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (in.eof())  // a last line without its newline is not converted
            break;
        if (!convertLine(out, line, number, log))
            return false;
    }
    return true;
}

std::string MidiTextReader::nextWord(std::string_view line, size_t& position, std::string_view terminators)
{
    std::string word;
    if (terminators.find('"') != std::string_view::npos) {
        // The opening quote counts as the first and the text ends at the second; neither goes into
        // the word. Without a second quote the text runs to the line end and no error is raised.
        int quotes = 0;
        while (position < line.size()) {
            const char c = line[position++];
            if (c == '"') {
                if (++quotes == 2)
                    break;
            } else if (c == '\\' && position < line.size() && line[position] == '"') {
                // A backslash is dropped only before a quote, which then counts as text and not as
                // the end. Before other characters the backslash stays in the word.
                word += '"';
                ++position;
            } else {
                word += c;
            }
        }
        return word;
    }
    while (position < line.size()) {
        const char c = line[position++];
        if (terminators.find(c) != std::string_view::npos)
            break;
        word += c;
    }
    return word;
}

bool MidiTextReader::convertLine(std::vector<uint8_t>& out, std::string_view line, int lineNumber,
                                 std::ostream& log)
{
    size_t pos = 0;
    while (true) {
        // Skipping blanks first means that the word read below has at least one character, which
        // the writers that compute size() - 1 rely on.
        while (pos < line.size() && kSpaces.find(line[pos]) != std::string_view::npos)
            ++pos;
        if (pos >= line.size())
            return true;
        const char c = line[pos];
        // A comment mark counts only where a token would start; inside a word it is an ordinary
        // character for the writers to judge.
        if (c == ';' || c == '#' || c == '/')
            return true;
        // Quoted text is taken before words are split at blanks, because it may contain blanks
        // itself. An empty pair of quotes adds no byte.
        if (c == '"') {
            for (char ch : nextWord(line, pos, "\""))
                out.push_back(static_cast<uint8_t>(ch));
            continue;
        }
        const std::string word = nextWord(line, pos, kSpaces);
        bool ok = true;
        switch (c) {
        case '+':
            ok = writeCharacterByte(out, word, lineNumber, log);
            break;
        case 'v':
            if (word.size() < 2 || !isDigit(word[1]))
                return tokenError(lineNumber, "'v' needs to be followed immediately by a decimal digit", log);
            writeVariableLengthValue(out,
                                     static_cast<uint32_t>(leadingInteger(std::string_view(word).substr(1))));
            break;
        case 'p': {
            if (!startsNumber(word))
                return tokenError(lineNumber,
                                  "'p' needs to be followed immediately by a floating-point number", log);
            // Text such as -nan yields NaN, which clamp would pass on and the integer cast below
            // could not represent, so it is taken as 0.
            double x = leadingFloat(std::string_view(word).substr(1));
            x = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, 1.0);
            // Maps -1..1 to 0..16383 with the centre at 8192, then sends the low 7 bits before the
            // high 7: p0 gives 00 40, p1 gives 7F 7F (16383.5 truncated) and p-1 gives 00 00.
            const auto v = static_cast<int32_t>(x * 8191.5 + 8192.0);
            out.push_back(static_cast<uint8_t>(v & 0x7F));
            out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
            break;
        }
        case 't': {
            if (!startsNumber(word))
                return tokenError(lineNumber,
                                  "'t' needs to be followed immediately by a floating-point number", log);
            // The sign is ignored. The test below is written as a negation so that NaN is refused
            // along with 0.
            const double bpm = std::fabs(leadingFloat(std::string_view(word).substr(1)));
            if (!(bpm > 0.0) || !std::isfinite(bpm))
                return tokenError(lineNumber, "'t' needs a tempo above 0 beats per minute", log);
            // Microseconds per quarter note, rounded by the added 0.5: t120 gives 500000, bytes 07
            // A1 20. The upper limit keeps the 32-bit conversion defined when a tiny tempo makes
            // the quotient huge.
            const double micros = std::min(60000000.0 / bpm + 0.5, 4294967295.0);
            putBytes(out, static_cast<uint32_t>(micros), 3, false);
            break;
        }
        default:
            // The order of these tests matters. The quote mark comes first, since 2'10 would
            // otherwise count as binary by its length. What has neither quote nor comma and is
            // shorter than three characters is hexadecimal: 10 gives the byte 10 hex, 100 is
            // binary 4, and 0F0 is refused as binary.
            if (word.find('\'') != std::string::npos)
                ok = writeDecimalNumber(out, word, lineNumber, log);
            else if (word.find(',') != std::string::npos || word.size() >= 3)
                ok = writeBinaryByte(out, word, lineNumber, log);
            else
                ok = writeHexByte(out, word, lineNumber, log);
            break;
        }
        if (!ok)
            return false;
    }
}

// A lone plus sign means a space, because a blank after it ends the word and cannot be part of it;
// +A gives 41.
bool MidiTextReader::writeCharacterByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                        std::ostream& log)
{
    if (word.size() >= 3)
        return wordError(word, lineNumber, "character byte word is too long -- specify only one character",
                         log);
    out.push_back(word.size() == 2 ? static_cast<uint8_t>(word[1]) : uint8_t{' '});
    return true;
}

// convertLine passes at most two digits here, which keeps the value within 0..255; a single 7
// gives 07.
bool MidiTextReader::writeHexByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                  std::ostream& log)
{
    int value = 0;
    for (char c : word) {
        int digit = -1;
        if (isDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return wordError(word, lineNumber, "Invalid character in hexadecimal number.", log);
        value = value * 16 + digit;
    }
    out.push_back(static_cast<uint8_t>(value));
    return true;
}

bool MidiTextReader::writeBinaryByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                     std::ostream& log)
{
    size_t comma = std::string_view::npos;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == ',') {
            if (comma != std::string_view::npos)
                return wordError(word, lineNumber, "extra comma in binary number", log);
            comma = i;
        } else if (c != '0' && c != '1') {
            return wordError(word, lineNumber,
                             std::string("Invalid character in binary number (character is ") + c + ")", log);
        }
    }
    const auto bits = [](std::string_view digits) {
        int value = 0;
        for (char c : digits)
            value = value * 2 + (c - '0');
        return value;
    };
    if (comma == 0)
        return wordError(word, lineNumber, "cannot start binary number with a comma", log);
    if (comma == word.size() - 1)
        return wordError(word, lineNumber, "cannot end binary number with a comma", log);
    // This case has to return before the length tests below, because npos would count as too many
    // digits to the left.
    if (comma == std::string_view::npos) {
        if (word.size() > 8)
            return wordError(word, lineNumber, "too many digits in binary number", log);
        out.push_back(static_cast<uint8_t>(bits(word)));
        return true;
    }
    if (comma >= 5)
        return wordError(word, lineNumber, "too many digits to left of comma", log);
    if (word.size() - comma - 1 >= 5)
        return wordError(word, lineNumber, "too many digits to right of comma", log);
    // Each side of the comma is one half of the byte and may omit leading zeros: 101,11 gives 5 *
    // 16 + 3, which is 53 in hex.
    out.push_back(static_cast<uint8_t>(bits(word.substr(0, comma)) * 16 + bits(word.substr(comma + 1))));
    return true;
}

// One pass records where the marks stand and rejects misplaced ones; only then is the number read
// from behind the quote. The word must contain a quote, which convertLine has tested.
bool MidiTextReader::writeDecimalNumber(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                        std::ostream& log)
{
    constexpr size_t kNone = std::string_view::npos;
    size_t quote = kNone, minus = kNone, period = kNone, endian = kNone;
    int byteCount = 0;
    const auto fail = [&](std::string_view message) { return wordError(word, lineNumber, message, log); };
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        const bool beforeQuote = quote == kNone;
        switch (c) {
        case '\'':
            if (!beforeQuote)
                return fail("extra quote in decimal number");
            quote = i;
            break;
        case '-':
            if (minus != kNone)
                return fail("cannot have more than two minus signs in number");
            if (i == 0 || beforeQuote || i != quote + 1)
                return fail("minus sign must immediately follow quote mark");
            minus = i;
            break;
        case '.':
            if (beforeQuote)
                return fail("cannot have decimal marker before quote");
            if (period != kNone)
                return fail("extra period in decimal number");
            period = i;
            break;
        case '0':
        case '5':
        case '6':
        case '7':
        case '9':
            if (beforeQuote)
                return fail("cannot have numbers before quote in decimal number");
            break;
        case '1':
        case '2':
        case '3':
        case '4':
        case '8':
            // Before the quote these digits are the byte count, and a second one fails because
            // byteCount is no longer 0. After it they belong to the number. A count of 0 means
            // that none was given.
            if (beforeQuote) {
                if (byteCount != 0)
                    return fail("invalid byte specificaton before quote in decimal number");
                byteCount = c - '0';
            }
            break;
        case 'u':
        case 'U':
            if (!beforeQuote)
                return fail("cannot have endian specified after quote");
            if (endian != kNone)
                return fail("extra \"u\" in decimal number");
            // The u selects least significant byte first and may stand on either side of the
            // count: 2u'300 and u2'300 both give 2C 01, while 2'300 gives 01 2C.
            endian = i;
            break;
        default:
            return fail("Invalid character in decimal number (character number " + std::to_string(i) + ")");
        }
    }
    if (quote == word.size() - 1)
        return fail("there must be a decimal number after the quote");
    const std::string_view number = word.substr(quote + 1);
    const bool little = endian != kNone;
    // The decimal point alone decides between integer and floating point: 4'1 gives 00 00 00 01,
    // but 4'1.0 gives 3F 80 00 00.
    if (period == kNone) {
        const int64_t value = leadingInteger(number);
        switch (byteCount) {
        case 8:
            return fail("only floating-point numbers can use 8 bytes");
        case 0:
            // Without a count the number takes one byte, and the sign chooses its range, so '-1
            // and '255 both give FF.
            if (minus != kNone && (value < -128 || value > 127))
                return fail("Decimal number out of range from -128 to 127");
            if (minus == kNone && value > 255)
                return fail("Decimal number out of range from 0 to 255");
            out.push_back(static_cast<uint8_t>(value));
            return true;
        case 3:
            if (minus != kNone)
                return fail("negative decimal numbers cannot be stored in 3 bytes");
            [[fallthrough]];
        default:
            putBytes(out, static_cast<uint64_t>(value), byteCount, little);
            return true;
        }
    }
    const double value = leadingFloat(number);
    // A missing count means 4 bytes here, not 1 as for integers: '-2.0 is narrowed to float and
    // gives C0 00 00 00.
    if (byteCount == 0 || byteCount == 4) {
        putBytes(out, std::bit_cast<uint32_t>(static_cast<float>(value)), 4, little);
        return true;
    }
    if (byteCount == 8) {
        putBytes(out, std::bit_cast<uint64_t>(value), 8, little);
        return true;
    }
    return fail("floating-point numbers can be only 4 or 8 bytes");
}
