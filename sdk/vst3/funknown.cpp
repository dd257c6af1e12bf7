/*
 * Converts 16-byte interface ids to and from hexadecimal text. Bytes are taken in stored order,
 * most significant first within each 32-bit word, so the text does not depend on the machine's
 * byte order.
 */
#include "sdk/vst3/funknown.h"

#include <cstdio>

namespace vst3 {

bool FUID::isValid() const
{
    for (char c : id_.bytes)
        if (c != 0)
            return true;
    return false;
}

uint32 FUID::word(int index) const
{
    uint32 value = 0;
    // The cast to uint8 matters where char is signed: a byte such as 0x80 would otherwise extend
    // its sign over the bytes already shifted in.
    for (int b = 0; b < 4; ++b)
        value = (value << 8) | static_cast<uint8>(id_.bytes[index * 4 + b]);
    return value;
}

std::string FUID::toString() const
{
    // Four words of eight digits plus the terminating zero make 33.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", getLong1(), getLong2(), getLong3(), getLong4());
    return text;
}

bool FUID::fromString(const std::string& text)
{
    if (text.size() != 32)
        return false;
    // Parsing goes into a local, so text with a bad digit leaves the current id unchanged.
    Uid parsed;
    for (int i = 0; i < 16; ++i) {
        int value = 0;
        for (int n = 0; n < 2; ++n) {
            const char c = text[i * 2 + n];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // The high digit comes first: "4E" gives 4 * 16 + 14 = 78.
            value = value * 16 + digit;
        }
        parsed.bytes[i] = static_cast<char>(value);
    }
    id_ = parsed;
    return true;
}

std::string FUID::toRegistryString() const
{
    const std::string hex = toString();
    // Cuts the 32 digits into groups of 8, 4, 4, 4 and 12. fromString does not accept this form,
    // as braces and dashes bring it to 38 characters.
    return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12) + "}";
}

}  // namespace vst3
