/*
 * Turns 16-byte ids into display text and back. An id with a known interface name shows as that
 * name, which TextToGuid refuses, so just the braced form survives the round trip.
 */
#include "host/binding/ClassIdText.h"

#include "host/binding/InterfaceNames.h"
#include "sdk/vst3/funknown.h"

#include <cstring>

bool GuidToDisplayString(const char* id, std::string& text)
{
    text = "{NULL}";
    if (!id)
        return false;
    if (GetInterfaceName(id, text))
        return true;
    text = vst3::FUID::fromTUID(id).toRegistryString();
    return !text.empty();
}

bool TextToGuid(const char* text, char* id)
{
    if (!text || !id || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return false;
    std::string digits;
    for (int i = 1; i < 37; ++i) {
        // With dashes at exactly these four places, 32 characters are left for fromString.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash != (text[i] == '-'))
            return false;
        if (!dash)
            digits += text[i];
    }
    vst3::FUID parsed;
    if (!parsed.fromString(digits))
        return false;
    parsed.toTUID(id);
    return true;
}
