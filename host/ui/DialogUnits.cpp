/*
 * Turns dialog units into pixels with whole-number arithmetic that rounds to the nearest pixel.
 */
#include "host/ui/DialogUnits.h"

#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Adding half the divisor before dividing rounds halves away from zero: 7 * 6 / 4 gives (42 +
    // 2) / 4 = 11.
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long quotient = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    return static_cast<int>(negative ? -quotient : quotient);
}

CRect dialogUnitsToPixels(const CRect& units, DialogBaseUnits base)
{
    return {MulDiv(units.left, base.x, 4), MulDiv(units.top, base.y, 8), MulDiv(units.right, base.x, 4),
            MulDiv(units.bottom, base.y, 8)};
}

DialogBaseUnits dialogBaseUnitsOf(int lettersWidth, int fontHeight)
{
    return {(lettersWidth / 26 + 1) / 2, fontHeight};
}
