/*
 * Restarts a generator and derives its first output from the low ten bits of the new state.
 */
#include "source/Core/Math/MinStdRandom.h"

float MinStdRandom::seed(uint32_t seedValue)
{
    constexpr uint64_t kModulus = 2147483647u;
    words[0] = 0;
    words[1] = 0;
    uint64_t s = seedValue % kModulus;
    // Zero would stay zero under multiplication; 2147483647 also reduces to it.
    if (s == 0)
        s = 1;
    s = s * 48271u % kModulus;
    state[0] = static_cast<uint32_t>(s);
    state[1] = static_cast<uint32_t>(s);
    cached = kUnset;
    const float first = static_cast<float>(s & 1023u) / 1024.0f;
    output[0] = first;
    output[1] = first;
    return first;
}
