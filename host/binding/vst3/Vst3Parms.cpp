/*
 * Carries parameter changes through an event ring and shows the collected ones through the VST3
 * queue interfaces. AddChange, called directly or by way of addParameterData and addPoint, fills
 * the ring; Collect moves waiting changes into the entry list for reading, and FreeCollected
 * returns their slots. The object is both the list and its queues, so the choice made by the last
 * getParameterData or addParameterData holds for every queue pointer handed out.
 */
#include "host/binding/vst3/Vst3Parms.h"

using namespace vst3;

CVST3Parms::CVST3Parms(CVST3PlugIn* plugIn, bool input)
    : plugIn_(plugIn), input_(input), ring_(kCapacity), entries_(NewVstEvents(kCapacity))
{
    if (entries_)
        entries_->numEvents = 0;
}

int32 CVST3Parms::getParameterCount()
{
    return entries_ ? entries_->numEvents : 0;
}

IParamValueQueue* CVST3Parms::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    current_ = index;
    return this;
}

// The id is kept for the addPoint calls that follow, so the points of one parameter must be added
// before the next parameter is asked for.
IParamValueQueue* CVST3Parms::addParameterData(const ParamID& id, int32& index)
{
    if (input_)
        return nullptr;
    index = 0;
    current_ = id;
    return this;
}

const VstParameterChangeEvent* CVST3Parms::GetCollected(int index) const
{
    if (!entries_ || index < 0 || index >= entries_->numEvents)
        return nullptr;
    return reinterpret_cast<const VstParameterChangeEvent*>(EventSlots(entries_.get())[index]);
}

// Ids and indexes share one 64-bit field. The range check keeps a large id from being cut down to
// a valid index, and the idle value -1 is turned away by GetCollected.
ParamID CVST3Parms::getParameterId()
{
    const VstParameterChangeEvent* entry =
        current_ <= INT32_MAX ? GetCollected(static_cast<int>(current_)) : nullptr;
    return entry ? entry->id : 0;
}

int32 CVST3Parms::getPointCount()
{
    return current_ <= INT32_MAX && GetCollected(static_cast<int>(current_)) ? 1 : 0;
}

tresult CVST3Parms::getPoint(int32, int32& sampleOffset, ParamValue& value)
{
    const VstParameterChangeEvent* entry =
        current_ <= INT32_MAX ? GetCollected(static_cast<int>(current_)) : nullptr;
    if (!entry)
        return kInvalidArgument;
    sampleOffset = entry->deltaFrames;
    value = entry->value;
    return kResultOk;
}

tresult CVST3Parms::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    if (input_)
        return kInvalidArgument;
    index = 0;
    return AddChange(static_cast<ParamID>(current_), sampleOffset, value) ? kResultOk : kOutOfMemory;
}

bool CVST3Parms::AddChange(ParamID id, int32 sampleOffset, double value)
{
    VstParameterChangeEvent entry{};
    entry.type = kHostParameterChangeKind;
    entry.byteSize = sizeof(VstParameterChangeEvent) - 8;
    entry.deltaFrames = sampleOffset;
    entry.flags = 0;
    entry.value = value;
    entry.id = id;
    return ring_.Add(reinterpret_cast<const VstEvent*>(&entry)) != nullptr;
}

int CVST3Parms::Collect(int maximum)
{
    if (!entries_)
        return 0;
    ring_.Collect(entries_.get(), maximum < kCapacity ? maximum : kCapacity);
    current_ = -1;
    return entries_->numEvents;
}

void CVST3Parms::FreeCollected()
{
    if (!entries_)
        return;
    ring_.FreeListed(entries_.get());
    entries_->numEvents = 0;
    current_ = -1;
}
