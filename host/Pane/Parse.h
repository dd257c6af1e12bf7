// Reading control attributes from text: numbers (flags words, colours, hexadecimal, sizes with
// K, M or G), rectangles and font specifications. Numbers are read in the C locale.
#pragma once

#include "host/ui/WinTypes.h"

#include <string>
#include <string_view>

class CFont;

namespace Pane {

// "yes"/"true"/"on" → 1 and "no"/"false"/"off" → 0 (any case); "RGB (r,g,b)" → a colour
// reference; "#RRGGBB" → a colour reference (larger "#" values unchanged); "$hex" and "0xhex"
// unchanged; else a decimal integer times 1024, 1024² or 1024³ for a last letter K, M or G. False
// for an empty or unreadable text and for a number beyond 32 bits.
bool ParseNumber(std::string_view text, int& value);
// Four comma-separated integers left, top, right, bottom; with asCorners false the last two are a
// width and a height. The rectangle is emptied first; false with fewer than four.
bool ParseRect(std::string_view text, CRect& rect, bool asCorners);
// "size.face[,flags]..." (for example "10.Arial,b"): a cached font, points when the size is
// positive, a cell height in pixels when negative; null without a size, a "." or a face.
CFont* GetSpecFont(std::string_view spec);

std::string_view Trim(std::string_view text);

}  // namespace Pane
