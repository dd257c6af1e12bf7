/*
 * Draws host-rate samples from the queue of internal-rate results and closes the gap left by what
 * was consumed.
 */
#include "source/DSP/Effects/FixedRateBridge.h"

#include <cstring>

bool FixedRateBridge::pull(double hostPerInternal, float& out)
{
    int32_t consumed = 0;
    const bool produced = output_.process(hostPerInternal, queue_.data(), fill_, consumed, out);
    if (consumed > 0) {
        fill_ -= consumed;
        // The two ranges can overlap, which memcpy would not allow.
        std::memmove(queue_.data(), queue_.data() + consumed, sizeof(float) * static_cast<size_t>(fill_));
    }
    return produced;
}

void FixedRateBridge::reset()
{
    input_.reset();
    output_.reset();
    fill_ = 0;
}
