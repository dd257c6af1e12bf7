#pragma once
// Moving one element of a sequence to another position, the others keeping their order.
#include <algorithm>
#include <cstdint>
#include <vector>

// The element at `from` lands at `to`. False (nothing moved) when the two are equal or either is
// out of range.
template <typename T>
bool moveElement(std::vector<T>& items, int32_t from, int32_t to)
{
    const auto count = static_cast<int32_t>(items.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return false;
    const auto first = items.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return true;
}
