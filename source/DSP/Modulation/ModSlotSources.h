// The mod slots' main and aux sources as the processor publishes them for the controller: one
// named source id per slot (0 to 59, 0 for none), stored whenever a slot changes, on whichever
// thread changes it, and read on the controller's thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct ModSlotSources
{
    static constexpr int32_t kNumSlots = 64;

    std::array<std::atomic<int32_t>, kNumSlots> main{};
    std::array<std::atomic<int32_t>, kNumSlots> aux{};

    void set(int32_t slot, int32_t mainSource, int32_t auxSource)
    {
        main[static_cast<size_t>(slot)].store(mainSource, std::memory_order_relaxed);
        aux[static_cast<size_t>(slot)].store(auxSource, std::memory_order_relaxed);
    }

    // Whether any slot takes `source` as its main or aux source.
    bool uses(int32_t source) const
    {
        for (int32_t s = 0; s < kNumSlots; ++s)
            if (main[static_cast<size_t>(s)].load(std::memory_order_relaxed) == source ||
                aux[static_cast<size_t>(s)].load(std::memory_order_relaxed) == source)
                return true;
        return false;
    }
};
