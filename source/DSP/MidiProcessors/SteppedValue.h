#pragma once

#include <cmath>
#include <cstdint>

// A stepped setting's plain value as the step it stands for (halves round up).
inline int32_t steppedValueOf(double plain)
{
    return static_cast<int32_t>(std::floor(plain + 0.5));
}
