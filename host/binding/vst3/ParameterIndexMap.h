#pragma once

// Parameter ids to indices, rebuilt on the interface thread (after a load or when the plug-in's
// parameter titles change) and read on the audio thread, which maps the processor's output
// changes to indices: a rebuild publishes a new table and frees the old one once no reader holds
// it, so a read never locks, waits or allocates.

#include "sdk/vst3/vsttypes.h"

#include <atomic>
#include <utility>
#include <vector>

class CParameterIndexMap
{
public:
    CParameterIndexMap() = default;
    ~CParameterIndexMap();
    CParameterIndexMap(const CParameterIndexMap&) = delete;
    CParameterIndexMap& operator=(const CParameterIndexMap&) = delete;

    // Interface thread. Of pairs with one id the last one counts.
    void Rebuild(const std::vector<std::pair<vst3::ParamID, int>>& entries);
    void Clear() { Rebuild({}); }
    // Any thread: the index of the id, or `fallback`.
    int Find(vst3::ParamID id, int fallback) const;

private:
    using Table = std::vector<std::pair<vst3::ParamID, int>>;

    std::atomic<Table*> table_{nullptr};
    mutable std::atomic<int> readers_{0};
};
