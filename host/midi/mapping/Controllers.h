#pragma once

#include <string>

// How a MIDI controller is shown: "%03d" of its number, then ": " and its name (string 300 + n
// of the string table) when it has one; nothing for a negative number.
class CControllers
{
public:
    static std::string GetControllerText(int controller);
};
