/*
 * Fills bus descriptions in two steps, channel count from the subclass and then the common fields
 * from the base, and checks list indices.
 */
#include "sdk/vst3/bus.h"

#include "sdk/vst3/stringconvert.h"

#include <cstring>

namespace vst3 {

bool Bus::getInfo(BusInfo& info) const
{
    copyToUtf16Field(name_, info.name, 128);
    info.busType = type_;
    info.flags = static_cast<uint32>(flags_);
    return true;
}

bool AudioBus::getInfo(BusInfo& info) const
{
    info.channelCount = SpeakerArr::getChannelCount(arrangement_);
    return Bus::getInfo(info);
}

bool EventBus::getInfo(BusInfo& info) const
{
    info.channelCount = channelCount_;
    return Bus::getInfo(info);
}

// The bus stays owned by the list; null for an index out of range.
Bus* BusList::at(int32 index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return buses_[index].get();
}

}  // namespace vst3
