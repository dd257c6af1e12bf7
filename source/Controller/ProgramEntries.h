// The program entries file: one preset path per host program number, read once at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace programentries {

// The file's name in the content folder.
inline constexpr const char* kFileName = "ProgramChanges.txt";
inline constexpr size_t kMaxEntries = 128;

// The entries of the file's text: one per line (line feeds), at most 128. A leading '[' and then
// a trailing ']' are dropped; empty lines and lines beginning with ';' are skipped; "-" is kept
// (a program without preset).
std::vector<std::string> parse(std::string_view text);

// The program's name for an entry: its file name without folders ('/' or '\') and without the
// extension (from the last '.'), at most 127 UTF-16 characters.
std::string displayName(const std::string& entry);

}  // namespace programentries
