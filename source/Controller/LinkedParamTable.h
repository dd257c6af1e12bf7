// The five parameters that can follow each other across every plug-in instance of the process:
// per parameter its last value and whether it is linked.
#pragma once

#include "source/Parameters/ParamIds.h"

#include <array>
#include <atomic>
#include <cstdint>

class LinkedParamTable
{
public:
    struct Entry
    {
        ParamID id;
        const char* stateName;
        std::atomic<double> value{0.0};
        std::atomic<bool> linked{false};

        double load() const { return value.load(std::memory_order_relaxed); }
        bool isLinked() const { return linked.load(std::memory_order_acquire); }
        // The flag is cleared while the value changes, so a reader that sees it set sees the
        // new value.
        void store(double newValue)
        {
            const bool wasLinked = linked.exchange(false, std::memory_order_acq_rel);
            value.store(newValue, std::memory_order_relaxed);
            linked.store(wasLinked, std::memory_order_release);
        }
        void link(double newValue)
        {
            linked.store(false, std::memory_order_release);
            value.store(newValue, std::memory_order_relaxed);
            linked.store(true, std::memory_order_release);
        }
        void unlink() { linked.store(false, std::memory_order_release); }
    };

    static constexpr size_t kNumEntries = 5;

    static LinkedParamTable& instance();

    // The entry of an id, or null (the ids are kept in ascending order).
    Entry* find(ParamID id);
    std::array<Entry, kNumEntries>& entries() { return entries_; }
    // Every entry unlinked with value 0.
    void reset();

private:
    LinkedParamTable();
    std::array<Entry, kNumEntries> entries_;
};
