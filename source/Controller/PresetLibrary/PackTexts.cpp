/*
 * Builds entry paths and size texts for packs and checks folder names, in free functions that
 * share no state and do not touch the disk.
 */
#include "source/Controller/PresetLibrary/PackTexts.h"

#include <cmath>
#include <cstdio>

std::string makePackEntryPath(const PresetPack::Info& info, const std::string& kind,
                              const std::string& relative)
{
    std::string path = kind + "/Packs/" + info.author + "/" + info.name + "/" + relative;
    // Starts where the relative part begins, so only that part has its backslashes turned:
    // "a\b.wav" ends as "a/b.wav".
    for (size_t i = path.size() - relative.size(); i < path.size(); ++i)
        if (path[i] == '\\')
            path[i] = '/';
    return path;
}

std::string formatByteSize(uint64_t size)
{
    constexpr uint64_t kKilo = 1024;
    constexpr uint64_t kMega = kKilo * kKilo;
    constexpr uint64_t kGiga = kMega * kKilo;
    char text[32];
    // The bounds are strict, so an exact unit stays in the smaller one: 1024 gives "1024 bytes",
    // 1536 gives "1.5 KB".
    if (size > kGiga)
        std::snprintf(text, sizeof text, "%.1f GB", double(size) / double(kGiga));
    else if (size > 10 * kMega)
        std::snprintf(text, sizeof text, "%d MB", int(std::lround(double(size) / double(kMega))));
    else if (size > kMega)
        std::snprintf(text, sizeof text, "%.1f MB", double(size) / double(kMega));
    else if (size > kKilo)
        std::snprintf(text, sizeof text, "%.1f KB", double(size) / double(kKilo));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(size));
    return text;
}

bool isPlainFolderName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;
    return true;
}
