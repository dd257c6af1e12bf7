#include "source/Core/Messages/MessageRecords.h"

#include "sdk/vst3/stringconvert.h"

#include <algorithm>

void copyRecordName(std::string_view name, char (&field)[kRecordNameSize])
{
    vst3::copyToField(name, field, kRecordNameSize);
}

void ClipLoadData::fill(std::span<const double> values, std::string_view targetName, int32_t slotIndex,
                        bool apply, bool keepOwnRegion)
{
    const size_t count = std::min<size_t>(values.size(), kMaxParameters);
    std::copy_n(values.begin(), count, parameters);
    copyRecordName(targetName, target);
    slot = slotIndex;
    applyParameters = apply ? 1 : 0;
    ownRegion = keepOwnRegion ? 1 : 0;
    updatePlaying = 1;
}
