#include "host/binding/vst3/ParameterIndexMap.h"

#include <algorithm>
#include <thread>

CParameterIndexMap::~CParameterIndexMap()
{
    delete table_.load();
}

void CParameterIndexMap::Rebuild(const std::vector<std::pair<vst3::ParamID, int>>& entries)
{
    auto* next = new Table(entries);
    // Stable, so that the last of several pairs with one id ends its run.
    std::stable_sort(next->begin(), next->end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Table* old = table_.exchange(next);
    // A reader that counted itself before the exchange may still read the old table.
    while (readers_.load() != 0)
        std::this_thread::yield();
    delete old;
}

int CParameterIndexMap::Find(vst3::ParamID id, int fallback) const
{
    readers_.fetch_add(1);
    const Table* table = table_.load();
    int index = fallback;
    if (table) {
        auto end =
            std::upper_bound(table->begin(), table->end(), id,
                             [](vst3::ParamID value, const auto& entry) { return value < entry.first; });
        if (end != table->begin() && std::prev(end)->first == id)
            index = std::prev(end)->second;
    }
    readers_.fetch_sub(1);
    return index;
}
