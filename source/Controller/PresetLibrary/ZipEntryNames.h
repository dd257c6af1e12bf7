// Checks of the names inside zip archives that are unpacked into the content folder.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr size_t kMaxZipEntryNameLength = 1023;

// A relative name that stays inside the folder it is unpacked into: not empty, not absolute, at
// most 1023 bytes, no backslash or control character, and no part that is empty, "." or ".."
// (the trailing '/' of a folder entry aside).
bool isSafeZipEntryName(std::string_view name);
