// One field of sox's file information (`soxi -c`, `-r`, `-s` ...), trailing blanks cut; empty
// when soxi cannot read the file.
#pragma once

#include "support/CommandOutput.h"

#include <string>

namespace testsupport {

inline std::string soxi(const std::string& option, const std::string& path)
{
    std::string text = commandOutput("soxi " + option + " '" + path + "' 2>/dev/null");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace testsupport
