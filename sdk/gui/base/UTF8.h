#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vgui {

// UTF-8 text helpers that work by code point, never splitting a multi-byte sequence.
// Invalid bytes count as one code point each.
namespace utf8 {

// Length in bytes of the sequence that starts with this lead byte (1 for an invalid byte).
size_t sequenceLength (unsigned char lead);
// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValid (std::string_view text);
size_t codePointCount (std::string_view text);
// Byte offset of the code point with this index (text.size () when past the end).
size_t byteOffset (std::string_view text, size_t codePointIndex);
// At most `count` code points from `first` (both counted in code points).
std::string substring (std::string_view text, size_t first, size_t count = std::string_view::npos);
// The text with every invalid byte replaced by U+FFFD.
std::string makeValid (std::string_view text);
// The text without its last code point.
std::string dropLast (std::string_view text);
// ASCII letters and the Latin-1, Latin Extended-A, Greek and Cyrillic letters that have
// a one-to-one capital are upper-cased; everything else stays as it is.
std::string toUpper (std::string_view text);
// Decodes one code point at `offset` and advances it; invalid bytes give U+FFFD.
char32_t decode (std::string_view text, size_t& offset);
void append (std::string& out, char32_t codePoint);
// The value of a hexadecimal digit of either case, -1 for any other character.
int hexDigitValue (char c);

} // namespace utf8
} // namespace vgui
