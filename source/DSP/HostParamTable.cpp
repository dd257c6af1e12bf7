/*
 * Keeps parameter records in a vector and finds them through a map from id to index. Records are
 * only appended here, so an index stays good while the vector grows.
 */
#include "source/DSP/HostParamTable.h"

#include "source/Core/State/VellModule.h"

void HostParamTable::reserve(size_t count)
{
    entries_.reserve(count);
    byId_.reserve(count);
}

int32_t HostParamTable::append(const HostParamEntry& entry)
{
    const int32_t index = size();
    entries_.push_back(entry);
    // A repeated id points to the newest record; the older one stays reachable by its index.
    byId_[entry.id] = index;
    return index;
}

int32_t HostParamTable::addModuleParam(ParamID id, VellModule* module, int32_t paramIndex)
{
    HostParamEntry entry;
    entry.id = id;
    entry.module = module;
    entry.paramIndex = paramIndex;
    entry.value = entry.target = module->param(paramIndex).normalized;
    return append(entry);
}

int32_t HostParamTable::addPlaceholder(ParamID id)
{
    HostParamEntry entry;
    entry.id = id;
    return append(entry);
}

HostParamEntry* HostParamTable::find(ParamID id)
{
    const int32_t index = indexOf(id);
    // The pointer lasts only until an append makes the vector reallocate.
    return index >= 0 ? &entries_[static_cast<size_t>(index)] : nullptr;
}

int32_t HostParamTable::indexOf(ParamID id) const
{
    const auto it = byId_.find(id);
    return it != byId_.end() && it->second < size() ? it->second : -1;
}
