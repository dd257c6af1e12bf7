/*
 * Fills message records from module values or caller arguments and reads the LFO assignment
 * records back. Bytes that no function sets keep the defaults from the header, so unused fields go
 * out as zero. The LFO assignment factories and their readers share one layout of the six data
 * words and must change together.
 */
#include "source/Core/Messages/MessageRecords.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/State/VellModule.h"

#include <algorithm>
#include <cstring>

void copyRecordName(std::string_view name, char (&field)[kRecordNameSize])
{
    vst3::copyToField(name, field, kRecordNameSize);
}

PrivateParamChange PrivateParamChange::of(const VellModule& module, int32_t index)
{
    PrivateParamChange record;
    record.moduleIndex = module.instanceIndex;
    record.paramIndex = index;
    record.value = module.param(index).normalized;
    // The check is needed because building a string_view from a null pointer is undefined.
    copyRecordName(module.typeName ? module.typeName : "", record.moduleType);
    return record;
}

void ClipLoadData::fill(std::span<const double> values, std::string_view targetName, int32_t slotIndex,
                        bool apply, bool keepOwnRegion)
{
    // With 50 values the last 9 are dropped; with 13, entries 13 to 40 keep what they held before.
    const size_t count = std::min<size_t>(values.size(), kMaxParameters);
    std::copy_n(values.begin(), count, parameters);
    copyRecordName(targetName, target);
    slot = slotIndex;
    applyParameters = apply ? 1 : 0;
    ownRegion = keepOwnRegion ? 1 : 0;
    updatePlaying = 1;
}

LFOPointModAssignmentAction LFOPointModAssignmentAction::append(const Values& values)
{
    LFOPointModAssignmentAction action;
    action.kind = kAppend;
    std::copy(values.begin(), values.end(), action.data);
    return action;
}

LFOPointModAssignmentAction LFOPointModAssignmentAction::replace(int32_t index, const Values& values)
{
    LFOPointModAssignmentAction action;
    action.kind = kReplace;
    action.data[0] = index;
    // The index takes word 0, so the five values end exactly at the last word, data[5].
    std::copy(values.begin(), values.end(), action.data + 1);
    return action;
}

LFOPointModAssignmentAction LFOPointModAssignmentAction::remove(int32_t index)
{
    LFOPointModAssignmentAction action;
    action.kind = kRemove;
    action.data[0] = index;
    return action;
}

LFOPointModAssignmentAction LFOPointModAssignmentAction::exchangeList(uint64_t address)
{
    LFOPointModAssignmentAction action;
    action.kind = kExchangeList;
    // Copying bytes avoids reading int32_t storage as a uint64_t; the address fills data[0] and
    // data[1].
    std::memcpy(action.data, &address, sizeof address);
    return action;
}

LFOPointModAssignmentAction::Values LFOPointModAssignmentAction::values() const
{
    Values out{};
    // Only a replace has an index in front; other kinds are read from word 0, whatever it holds.
    const int32_t* first = kind == kReplace ? data + 1 : data;
    std::copy_n(first, out.size(), out.begin());
    return out;
}

uint64_t LFOPointModAssignmentAction::listAddress() const
{
    uint64_t address = 0;
    std::memcpy(&address, data, sizeof address);
    return address;
}
