/*
 * Holds the choice in one relaxed atomic, true until first set; it orders no other memory between
 * threads.
 */
#include "source/Controller/DefaultValueGesture.h"

#include <atomic>

namespace default_value_gesture {
namespace {

std::atomic<bool> controlClick{true};

}  // namespace

void setControlClickResets(bool value)
{
    controlClick.store(value, std::memory_order_relaxed);
}

bool controlClickResets()
{
    return controlClick.load(std::memory_order_relaxed);
}

}  // namespace default_value_gesture
