// Text forms of the values the host keeps in its settings: bytes as hexadecimal text, lists of
// numbers, and decimal numbers. All of them are independent of the user's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Two upper-case hexadecimal digits per byte, no separators.
std::string bytesToHexText(const std::uint8_t* bytes, std::size_t count);

// Reads hexadecimal text into at most `capacity` bytes: blanks are removed, the text is cut to
// twice the capacity, lower-case digits are accepted, reading stops at the first character that
// is no hexadecimal digit and an unpaired last digit is dropped. Answers the number of bytes read.
std::size_t hexTextToBytes(std::string_view text, std::uint8_t* bytes, std::size_t capacity);

// One element of a value list: "yes"/"true"/"on" 1, "no"/"false"/"off" 0, "RGB(r,g,b)", "#RRGGBB"
// (as a colour reference 0x00BBGGRR), "$hex", "0xhex" or decimal; text that does not scan gives 0.
std::uint32_t readProfileValue(std::string_view text);

// Numbers joined by ',' each written as a signed decimal.
std::string valueListToText(const std::vector<std::uint32_t>& values);

// Replaces `values` with the list read from text; empty text leaves `values` as it was and answers
// false.
bool textToValueList(std::string_view text, std::vector<std::uint32_t>& values);

// The value with that many decimals, then trailing zeros and a trailing '.' removed ((120, 17)
// "120", (97.5, 17) "97.5", (0.0001, 3) "0"); a text without a point stays as it is.
std::string FormatDecimalTrimmed(double value, int precision);
// FormatDecimalTrimmed with 17 decimals.
std::string decimalToText(double value);
// The value with 6 decimals ("1.000000").
std::string fixedSixToText(double value);
// Reads a leading decimal number after blanks like atof; 0 when none.
double textToDecimal(std::string_view text);

}  // namespace platform
