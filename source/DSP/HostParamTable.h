// The processor's view of the host's parameter ids: one record per id, the module parameter it
// drives and the automation state of the current block.
#pragma once

#include "source/Parameters/ParamIds.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class VellModule;
namespace vst3 {
class IParamValueQueue;
}

struct HostParamEntry
{
    ParamID id = kNoParamID;
    int32_t pointsLeft = 0;
    int32_t pointIndex = 0;
    int32_t position = 0;
    double value = 0.0;
    double target = 0.0;
    double slope = 0.0;
    int32_t samplesToTarget = -1;
    // The value holds until the target's own sample and jumps there: a point the host gave with
    // no point before it in the block, whose ramp from the block's start would be a step.
    uint8_t stepping = 0;
    vst3::IParamValueQueue* queue = nullptr;
    int32_t paramIndex = -1;       // -1 for a placeholder
    VellModule* module = nullptr;  // null for a placeholder
    uint8_t changed = 0;
    uint8_t active = 1;

    bool isBound() const { return module != nullptr && paramIndex >= 0; }
};

class HostParamTable
{
public:
    // A record of one module parameter, at the parameter's current value.
    int32_t addModuleParam(ParamID id, VellModule* module, int32_t paramIndex);
    // A record without a parameter until the controller binds it; replaces the map entry of `id`.
    int32_t addPlaceholder(ParamID id);

    // Room for `count` records, so that the table is written once rather than copied as it grows.
    void reserve(size_t count);

    // The record of an id, or null.
    HostParamEntry* find(ParamID id);
    int32_t indexOf(ParamID id) const;
    HostParamEntry& at(int32_t index) { return entries_[static_cast<size_t>(index)]; }
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    bool contains(int32_t index) const { return index >= 0 && index < size(); }
    std::vector<HostParamEntry>& entries() { return entries_; }

private:
    int32_t append(const HostParamEntry& entry);

    std::vector<HostParamEntry> entries_;
    std::unordered_map<ParamID, int32_t> byId_;
};
