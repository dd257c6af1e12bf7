// Dialog units: a dialog's layout is given in quarters of the average character width and eighths
// of the character height of its font.
#pragma once

#include "host/ui/WinTypes.h"

struct DialogBaseUnits
{
    int x = 6;   // average width of the font's letters in pixels
    int y = 13;  // height of the font in pixels
};

CRect dialogUnitsToPixels(const CRect& units, DialogBaseUnits base);

// The base units of a font: x from the width of "A".."Z" "a".."z" divided by 52 and rounded,
// y the font's height.
DialogBaseUnits dialogBaseUnitsOf(int lettersWidth, int fontHeight);
