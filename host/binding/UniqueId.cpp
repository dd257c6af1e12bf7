/*
 * Converts between a 32-bit plug-in id and a 16-byte class id that carries it; the fixed tail
 * tells such class ids from others.
 */
#include "host/binding/UniqueId.h"

#include <cstring>

namespace {

const unsigned char kTail[12] = {0xE6, 0x16, 0x3D, 0x4F, 0x8C, 0xC0, 0xC3, 0x37, 0xDD, 0x3A, 0xCD, 0x86};

}  // namespace

bool GuidToUniqueId(const char* classId, std::uint32_t* uniqueId)
{
    if (uniqueId)
        *uniqueId = 0;
    // Compares bytes 4 to 15, so a non-null class id must have 16 readable bytes.
    if (!classId || std::memcmp(classId + 4, kTail, sizeof kTail) != 0)
        return false;
    // Unsigned bytes keep a value above 0x7F from being sign-extended over the higher bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(classId);
    if (uniqueId)
        *uniqueId = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                    std::uint32_t(bytes[3]) << 24;
    return true;
}

bool UniqueIdToGuid(std::uint32_t uniqueId, char* classId)
{
    if (!classId)
        return false;
    for (int i = 0; i < 4; ++i)
        classId[i] = static_cast<char>((uniqueId >> (8 * i)) & 0xFF);
    std::memcpy(classId + 4, kTail, sizeof kTail);
    return true;
}

bool UniqueIdToText(const char* classId, std::string& text, bool asCharacters)
{
    std::uint32_t id = 0;
    if (!GuidToUniqueId(classId, &id))
        return false;
    if (!asCharacters) {
        text = std::to_string(static_cast<std::int32_t>(id));
        return true;
    }
    text.clear();
    // The id 0x41424344 gives "ABCD", although the class id stores it as 44 43 42 41.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((id >> shift) & 0xFF);
        text += c ? c : ' ';
    }
    return true;
}
