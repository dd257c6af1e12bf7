/*
 * Builds the display text of a MIDI controller number, such as "007", and adds a name from the
 * string table for numbers below 128.
 */
#include "host/midi/mapping/Controllers.h"

#include "host/ui/Resources.h"

#include <cstdio>

std::string CControllers::GetControllerText(int controller)
{
    if (controller < 0)
        return {};
    char number[16];
    std::snprintf(number, sizeof number, "%03d", controller);
    std::string text = number;
    std::string name;
    if (controller < 128 && loadString(static_cast<UINT>(300 + controller), name) && !name.empty())
        text += ": " + name;
    return text;
}
