// UTF-8 / UTF-16 conversions for the texts that cross the interface.
#pragma once

#include "sdk/vst3/ftypes.h"

#include <string>
#include <string_view>

namespace vst3 {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// Reads a NUL-terminated UTF-16 text of at most maxUnits code units.
std::string utf16ToUtf8(const TChar* text, size_t maxUnits);
// Writes text into a fixed UTF-16 field of `units` code units, cut at a character boundary and
// always NUL-terminated; the rest of the field is zero.
void copyToUtf16Field(std::string_view text, TChar* field, size_t units);
// Writes UTF-8 text into a fixed 8-bit field, cut at a character boundary to fit and always
// NUL-terminated; the rest of the field is zero.
void copyToField(std::string_view text, char8* field, size_t size);
// The length of the longest prefix of a UTF-8 text that has at most maxBytes bytes and does not
// end inside a character.
size_t utf8CutLength(std::string_view text, size_t maxBytes);

}  // namespace vst3
