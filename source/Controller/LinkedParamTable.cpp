/*
 * Fills a process-wide table with fixed parameter ids and looks entries up by binary search.
 */
#include "source/Controller/LinkedParamTable.h"

#include <algorithm>

LinkedParamTable::LinkedParamTable()
{
    // Keep the rows in ascending id order: find() relies on it.
    constexpr std::array<std::pair<ParamID, const char*>, kNumEntries> rows{{
        {14, "swing"},
        {15, "swingDiv"},
        {16, "transpose"},
        {14000000, "key"},
        {14000001, "scale"},
    }};
    for (size_t i = 0; i < kNumEntries; ++i) {
        entries_[i].id = rows[i].first;
        entries_[i].stateName = rows[i].second;
    }
}

LinkedParamTable& LinkedParamTable::instance()
{
    static LinkedParamTable table;
    return table;
}

LinkedParamTable::Entry* LinkedParamTable::find(ParamID id)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const Entry& entry, ParamID key) { return entry.id < key; });
    // The search stops at the first id not below the key, so 17 lands on 14000000 and gives null.
    return it != entries_.end() && it->id == id ? &*it : nullptr;
}

void LinkedParamTable::reset()
{
    for (Entry& entry : entries_) {
        entry.unlink();
        entry.value.store(0.0, std::memory_order_relaxed);
    }
}
