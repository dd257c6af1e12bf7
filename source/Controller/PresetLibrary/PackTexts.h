// Texts of pack building: entry paths and byte sizes.
#pragma once

#include "source/Controller/PresetLibrary/PresetPack.h"

#include <cstdint>
#include <string>

// kind + "/Packs/" + author + "/" + name + "/" + relative path, '\\' of the relative path made '/'.
std::string makePackEntryPath(const PresetPack::Info& info, const std::string& kind,
                              const std::string& relative);

// "1.5 GB" above 2^30 bytes, "12 MB" above 10 MiB (rounded), "1.5 MB" above 1 MiB, "1.5 KB" above
// 1024, else "<n> bytes".
std::string formatByteSize(uint64_t size);

// True for a name that is one plain folder name: not empty, ".", "..", and without '/', '\\',
// ':' or control characters.
bool isPlainFolderName(const std::string& name);
