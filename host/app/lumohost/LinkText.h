// The parts of a text with links, as the about box shows it: "[text](http...)" marks a link
// with its own text, and a bare "http://" or "https://" address runs to the next blank or tab.
#pragma once

#include <string>
#include <vector>

struct SLinkTextPart
{
    std::string text;
    std::string link;  // empty for plain text
    int line = 0;
};

// '\r' is dropped; lines split at '\n' (an empty line becomes a single blank).
std::vector<SLinkTextPart> SplitLinkText(const std::string& text);
