/*
 * Converts between settings text and bytes, 32-bit numbers and decimals. Lists are split at commas
 * and each piece goes through the single-value reader, which tries words, then colour forms, then
 * prefixed hexadecimal, and plain decimal last. Its numbers come from one scanner that works in 64
 * bits, and the caller's cast keeps the low 32. The functions share no state, and the standard
 * character conversions keep the decimal point a '.' in every locale.
 */
#include "platform/ProfileText.h"

#include "platform/ProfileFile.h"

#include <charconv>
#include <cstdlib>

namespace platform {
namespace {

// Also serves decimal scanning, where scanInteger turns away digits not below its base; -1 marks
// any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A leading number in the given base after an optional sign, as the C scanners read it; values
// beyond 32 bits keep their low 32 bits. False when no digit follows.
bool scanInteger(std::string_view text, int base, std::int64_t& out)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        int digit = hexDigit(c);
        // Stops at the first character that is no digit of the base and keeps what came before:
        // "12ab" in base 10 gives 12.
        if (digit < 0 || digit >= base)
            break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Cutting to 48 bits leaves the low 32 bits exact, and the next step, at most 16 times the
        // value plus 15, cannot overflow 64 bits. The negation below fits as well.
        value &= 0xFFFFFFFFFFFFull;  // keeps the arithmetic defined for endless digits
        any = true;
    }
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return any;
}

std::string trimmedDecimal(double value, int decimals)
{
    // The largest double has 309 digits before the point, so with sign, point and 17 decimals it
    // takes 328 characters. A precision that does not fit ends in the "0" below.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string bytesToHexText(const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::size_t hexTextToBytes(std::string_view text, std::uint8_t* bytes, std::size_t capacity)
{
    std::string digits;
    for (char c : text) {
        if (isBlank(c))
            continue;
        // The limit counts every character that is not blank, before it is known to be a digit, so
        // no more than capacity bytes can be written below.
        if (digits.size() >= capacity * 2)
            break;
        digits += c;
    }
    std::size_t count = 0;
    // Needs a full pair: "0a F" becomes "0aF" and gives the one byte 0x0A.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        int high = hexDigit(digits[i]);
        int low = hexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[count++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return count;
}

std::uint32_t readProfileValue(std::string_view text)
{
    text = trim(text);
    for (const char* word : {"yes", "true", "on"})
        if (equalsIgnoringCase(text, word))
            return 1;
    for (const char* word : {"no", "false", "off"})
        if (equalsIgnoringCase(text, word))
            return 0;
    std::int64_t value = 0;
    if (text.size() >= 3 && equalsIgnoringCase(text.substr(0, 3), "RGB")) {
        std::string_view rest = trim(text.substr(3));
        std::int64_t rgb[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // The first number must follow '(' and the others ','; anything else makes the whole
            // value 0.
            char expected = i == 0 ? '(' : ',';
            rest = trim(rest);
            if (rest.empty() || rest.front() != expected || !scanInteger(rest.substr(1), 10, rgb[i]))
                return 0;
            // scanInteger does not tell how far it read, so the mark, blanks, sign and digits are
            // stepped over again here.
            rest.remove_prefix(1);
            rest = trim(rest);
            if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
                rest.remove_prefix(1);
            while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
                rest.remove_prefix(1);
        }
        // Each part keeps its low 8 bits, and red is lowest: "RGB(255,128,0)" gives 255 + 256 *
        // 128 = 33023, which is 0x80FF.
        return static_cast<std::uint32_t>((rgb[0] & 255) + 256 * (rgb[1] & 255) + 65536 * (rgb[2] & 255));
    }
    if (!text.empty() && text.front() == '#') {
        if (!scanInteger(text.substr(1), 16, value))
            return 0;
        auto number = static_cast<std::uint32_t>(value);
        // Up to six digits' worth is a colour whose outer bytes are swapped: "#FF8000" gives
        // 0x0080FF. Larger numbers are returned as read.
        if (number <= 0xFFFFFF)
            return (number & 0xFF) << 16 | (number & 0xFF00) | (number >> 16 & 0xFF);
        return number;
    }
    if (!text.empty() && text.front() == '$')
        return scanInteger(text.substr(1), 16, value) ? static_cast<std::uint32_t>(value) : 0;
    if (text.substr(0, 2) == "0x")
        return scanInteger(text.substr(2), 16, value) ? static_cast<std::uint32_t>(value) : 0;
    // A negative number wraps to 32 bits, so "-1" gives 0xFFFFFFFF, which valueListToText writes
    // as "-1" again.
    return scanInteger(text, 10, value) ? static_cast<std::uint32_t>(value) : 0;
}

std::string valueListToText(const std::vector<std::uint32_t>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(static_cast<std::int32_t>(values[i]));
    }
    return text;
}

bool textToValueList(std::string_view text, std::vector<std::uint32_t>& values)
{
    if (text.empty())
        return false;
    values.clear();
    // An empty piece between commas counts as 0, so "1,,2" gives 1, 0, 2; a comma at the very end
    // adds nothing, so "1," gives only 1.
    while (!text.empty()) {
        size_t comma = text.find(',');
        values.push_back(readProfileValue(text.substr(0, comma)));
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    return true;
}

std::string FormatDecimalTrimmed(double value, int precision)
{
    std::string text = trimmedDecimal(value, precision < 0 ? 0 : precision);
    // Without this test, 120 at precision 0 would lose its last zero and become "12". With a point
    // in the text, the loop stops there at the latest.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// The many decimals show the stored binary value, so 0.1 comes out as "0.10000000000000001".
std::string decimalToText(double value)
{
    return FormatDecimalTrimmed(value, 17);
}

std::string fixedSixToText(double value)
{
    return trimmedDecimal(value, 6);
}

double textToDecimal(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // std::from_chars does not accept a leading '+', so it is taken off first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the range of double also ends here and gives 0.
    if (result.ec != std::errc())
        return 0.;
    return value;
}

}  // namespace platform
