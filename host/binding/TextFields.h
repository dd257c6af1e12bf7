#pragma once

// Texts in the fixed fields the plug-in interface exchanges.

#include <cstddef>
#include <string>
#include <string_view>

// Copies `text` into `out` of `size` bytes, cut on a UTF-8 character boundary; always terminated.
void CopyText(char* out, size_t size, std::string_view text);
// The text without white space at either end.
std::string TrimmedText(std::string_view text);
