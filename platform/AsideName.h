// Names for files set aside because they cannot be used (a damaged database, unreadable
// preferences), so that the user can still look at them: "<file>.bad", then "<file>.2.bad",
// "<file>.3.bad" and on, never over an earlier one.
#pragma once

#include <initializer_list>
#include <string>

namespace platform {

// The first of those names that neither names a file nor, with one of `sideSuffixes` added, a side
// file of one ("-wal", "-shm" of a database).
std::string freeAsideName(const std::string& path, std::initializer_list<const char*> sideSuffixes = {});

// Renames the file to the first free name; the name, empty (with errno) when it could not be moved.
std::string setAside(const std::string& path);

}  // namespace platform
