/*
 * Backs a single audio process call with storage that is sized in the constructors; afterwards the
 * queues and lists only move a count within it. HostProcessData joins the pieces into one
 * ProcessData through raw pointers, so the vectors behind it must not be resized once construction
 * is done. For each block, beginBlock sets the length and empties the output side, then the filled
 * data goes to the processor and the outputs are read back. Input changes and events are left
 * alone there, so the caller clears those itself.
 */
#include "sdk/vst3/hostprocessdata.h"

#include <algorithm>

namespace vst3 {

// The vector gets its full size here because count_ alone tells which points are live; a maxPoints
// of 0 or less still gives one slot.
ParamValueQueue::ParamValueQueue(int32 maxPoints) : points_(static_cast<size_t>(std::max(maxPoints, 1))) {}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_)
        return kInvalidArgument;
    sampleOffset = points_[index].offset;
    value = points_[index].value;
    return kResultOk;
}

// Inserts in sorted place. With points at 0 and 64, adding 32 stops the scan at slot 1, moves 64
// to slot 2 and returns index 1, so indices handed out earlier can shift.
tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    int32 at = 0;
    while (at < count_ && points_[at].offset < sampleOffset)
        ++at;
    // Tested before the capacity check, so a full queue can still update an offset it already
    // holds.
    if (at < count_ && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = at;
        return kResultOk;
    }
    if (count_ == static_cast<int32>(points_.size()))
        return kResultFalse;
    // Source and target overlap towards higher slots, so the copy has to run from the back; the
    // check above ensures the extra slot exists.
    std::move_backward(points_.begin() + at, points_.begin() + count_, points_.begin() + count_ + 1);
    points_[at] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultOk;
}

ParameterChanges::ParameterChanges(int32 maxParameters, int32 maxPointsPerParameter)
{
    queues_.reserve(static_cast<size_t>(std::max(maxParameters, 1)));
    for (int32 i = 0; i < std::max(maxParameters, 1); ++i)
        queues_.push_back(new ParamValueQueue(maxPointsPerParameter));
}

ParameterChanges::~ParameterChanges()
{
    // The vector holds raw pointers, so the reference that came with each new is given back by
    // hand.
    for (ParamValueQueue* queue : queues_)
        queue->release();
}

void ParameterChanges::clearQueue()
{
    for (int32 i = 0; i < count_; ++i)
        queues_[i]->clear();
    count_ = 0;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    return queues_[index];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < count_; ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = i;
            return queues_[i];
        }
    }
    if (count_ == static_cast<int32>(queues_.size()))
        return nullptr;
    ParamValueQueue* queue = queues_[count_];
    // A reused queue still carries the id of an earlier block, so it is emptied and renamed before
    // count_ makes it visible.
    queue->clear();
    queue->setParamID(id);
    index = count_++;
    return queue;
}

EventList::EventList(int32 maxEvents) : events_(static_cast<size_t>(std::max(maxEvents, 1))) {}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= count_)
        return kInvalidArgument;
    e = events_[index];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    if (count_ == capacity())
        return kResultFalse;
    events_[count_++] = e;
    return kResultOk;
}

}  // namespace vst3

namespace vst3 {

HostProcessData::HostProcessData(std::vector<int32> inputChannels, std::vector<int32> outputChannels,
                                 int32 maxSamples)
    : maxSamples_(std::max(maxSamples, 0)),
      inputChanges_(IPtr<ParameterChanges>::adopt(new ParameterChanges)),
      outputChanges_(IPtr<ParameterChanges>::adopt(new ParameterChanges)),
      inputEvents_(IPtr<EventList>::adopt(new EventList)),
      outputEvents_(IPtr<EventList>::adopt(new EventList))
{
    // build reads maxSamples_, and the bus pointers below are taken only after both directions
    // have reached their final size.
    build(inputs_, inputChannels);
    build(outputs_, outputChannels);
    data_.processMode = kRealtime;
    data_.symbolicSampleSize = kSample32;
    data_.numInputs = static_cast<int32>(inputs_.buses.size());
    data_.numOutputs = static_cast<int32>(outputs_.buses.size());
    data_.inputs = inputs_.buses.empty() ? nullptr : inputs_.buses.data();
    data_.outputs = outputs_.buses.empty() ? nullptr : outputs_.buses.data();
    data_.inputParameterChanges = inputChanges_.get();
    data_.outputParameterChanges = outputChanges_.get();
    data_.inputEvents = inputEvents_.get();
    data_.outputEvents = outputEvents_.get();
    data_.processContext = &context_;
}

void HostProcessData::build(Direction& direction, const std::vector<int32>& channels)
{
    direction.buses.resize(channels.size());
    direction.pointers.resize(channels.size());
    for (size_t bus = 0; bus < channels.size(); ++bus) {
        const int32 count = std::max(channels[bus], 0);
        for (int32 c = 0; c < count; ++c) {
            // Growing samples moves the inner vectors but not their heap blocks, so channel
            // pointers taken earlier stay valid. Channel counts {2, 1} give three buffers, two for
            // bus 0 and one for bus 1.
            direction.samples.emplace_back(static_cast<size_t>(std::max(maxSamples_, 1)), 0.0f);
            direction.pointers[bus].push_back(direction.samples.back().data());
        }
        AudioBusBuffers& buffers = direction.buses[bus];
        buffers.numChannels = count;
        buffers.silenceFlags = 0;
        // Taken after the channel loop, since push_back may move the pointer list while it grows.
        buffers.channelBuffers32 = direction.pointers[bus].empty() ? nullptr : direction.pointers[bus].data();
    }
}

void HostProcessData::beginBlock(int32 numSamples)
{
    data_.numSamples = std::clamp(numSamples, 0, maxSamples_);
    outputChanges_->clearQueue();
    outputEvents_->clear();
    for (AudioBusBuffers& bus : inputs_.buses)
        bus.silenceFlags = 0;
    for (AudioBusBuffers& bus : outputs_.buses) {
        bus.silenceFlags = 0;
        // Zeroes the full maxSamples_ rather than numSamples, so a short block leaves no old
        // samples behind its end.
        for (int32 c = 0; c < bus.numChannels; ++c)
            std::fill_n(bus.channelBuffers32[c], maxSamples_, 0.0f);
    }
}

Sample32* HostProcessData::channel(Direction& direction, int32 bus, int32 index)
{
    if (bus < 0 || bus >= static_cast<int32>(direction.buses.size()))
        return nullptr;
    if (index < 0 || index >= direction.buses[bus].numChannels)
        return nullptr;
    return direction.pointers[bus][index];
}

Sample32* HostProcessData::input(int32 bus, int32 channel)
{
    return this->channel(inputs_, bus, channel);
}

Sample32* HostProcessData::output(int32 bus, int32 channel)
{
    return this->channel(outputs_, bus, channel);
}

}  // namespace vst3
