#include "source/Core/Math/Midi7Bit.h"

#include <algorithm>

uint8_t unitTo7Bit(double value)
{
    // The small offset absorbs the rounding of midi7BitToUnit's division by 126, so that every
    // 7-bit value survives the way there and back (0.5 + 10/126 would otherwise give 73, not 74).
    const double scaled = (value > 0.5 ? value * 126.0 + 1.0 : value * 128.0) + 1e-9;
    if (!(scaled > -1.0 && scaled < 128.0))  // also NaN
        return 0;
    return static_cast<uint8_t>(static_cast<int>(scaled) & 0x7F);
}

double midi7BitToUnit(uint8_t value)
{
    if (value <= 64)
        return value / 128.0;
    return std::min(0.5 + (value - 64) / 126.0, 1.0);
}

uint16_t unitTo14Bit(double value)
{
    // The same small offset keeps every 14-bit value through the way there and back.
    const double scaled = (value > 0.5 ? value * 16382.0 + 1.0 : value * 16384.0) + 1e-9;
    if (!(scaled > -1.0 && scaled < 16384.0))  // also NaN
        return 0;
    return static_cast<uint16_t>(static_cast<int>(scaled) & 0x3FFF);
}

double midi14BitToUnit(uint16_t value)
{
    const int centred = (value & 0x3FFF) - 8192;
    return 0.5 + centred * (centred >= 0 ? 1.0 / 16382.0 : 1.0 / 16384.0);
}
