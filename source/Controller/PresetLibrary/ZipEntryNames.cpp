/*
 * Accepts or rejects an archive entry name with a byte check over the whole text, then a walk over
 * its '/'-separated parts.
 */
#include "source/Controller/PresetLibrary/ZipEntryNames.h"

bool isSafeZipEntryName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxZipEntryNameLength || name.front() == '/')
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\')
            return false;
    // Only one slash is removed: "a/b/" passes, while "a//" still ends in an empty part and is
    // refused.
    if (name.ends_with('/'))
        name.remove_suffix(1);
    if (name.empty())
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}
