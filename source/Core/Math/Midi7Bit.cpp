#include "source/Core/Math/Midi7Bit.h"

#include <algorithm>

namespace {

// 0..1 to 0..top with `middle` at 0.5: the lower half in steps of 1/(2 * middle), the upper half in
// steps of 1/(2 * (top - middle)); -1 outside 0..top (and for NaN). The small offset absorbs the
// rounding of the inverse's division, so that every value survives the way there and back
// (0.5 + 10/126 would otherwise give 73, not 74).
int unitToSteps(double value, double middle, double top)
{
    const double scaled =
        (value > 0.5 ? (value - 0.5) * 2.0 * (top - middle) + middle : value * 2.0 * middle) + 1e-9;
    if (!(scaled > -1.0 && scaled < top + 1.0))
        return -1;
    return static_cast<int>(scaled);
}

}  // namespace

uint8_t unitTo7Bit(double value)
{
    return static_cast<uint8_t>(std::max(unitToSteps(value, 64.0, 127.0), 0) & 0x7F);
}

double midi7BitToUnit(uint8_t value)
{
    if (value <= 64)
        return value / 128.0;
    return std::min(0.5 + (value - 64) / 126.0, 1.0);
}

uint16_t unitTo14Bit(double value)
{
    return static_cast<uint16_t>(std::max(unitToSteps(value, 8192.0, 16383.0), 0) & 0x3FFF);
}

double midi14BitToUnit(uint16_t value)
{
    const int centred = (value & 0x3FFF) - 8192;
    return 0.5 + centred * (centred >= 0 ? 1.0 / 16382.0 : 1.0 / 16384.0);
}
