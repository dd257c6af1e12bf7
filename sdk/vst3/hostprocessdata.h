// Host-side parameter changes and event lists for one process call. Their storage is reserved
// up front, so filling and clearing them between blocks does not allocate.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/ivstparameterchanges.h"

#include <memory>
#include <vector>

namespace vst3 {

// The points of one parameter in one block, kept in ascending sample order; a point at an offset
// that already holds one replaces its value.
class ParamValueQueue : public ImplementsInterfaces<IParamValueQueue>
{
public:
    explicit ParamValueQueue(int32 maxPoints = 64);

    void setParamID(ParamID id) { id_ = id; }
    void clear() { count_ = 0; }

    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return count_; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    // kResultFalse once the reserved points are used up.
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

private:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };
    ParamID id_ = 0;
    std::vector<Point> points_;
    int32 count_ = 0;
};

// The changed parameters of one block: one queue per parameter id.
class ParameterChanges : public ImplementsInterfaces<IParameterChanges>
{
public:
    explicit ParameterChanges(int32 maxParameters = 16, int32 maxPointsPerParameter = 64);
    ~ParameterChanges() override;

    // Empties every queue for the next block.
    void clearQueue();

    int32 getParameterCount() override { return count_; }
    // Borrowed pointer, valid until the next clearQueue.
    IParamValueQueue* getParameterData(int32 index) override;
    // The queue of that id (the existing one when the id already changed in this block), or null
    // when every reserved queue is in use.
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

private:
    std::vector<ParamValueQueue*> queues_;
    int32 count_ = 0;
};

// Events of one block, at most the reserved count.
class EventList : public ImplementsInterfaces<IEventList>
{
public:
    explicit EventList(int32 maxEvents = 2048);

    void clear() { count_ = 0; }
    int32 capacity() const { return static_cast<int32>(events_.size()); }

    int32 getEventCount() override { return count_; }
    tresult getEvent(int32 index, Event& e) override;
    // kResultFalse when the list is full.
    tresult addEvent(Event& e) override;

private:
    std::vector<Event> events_;
    int32 count_ = 0;
};

// Everything a host hands to one process call: 32-bit audio buffers for the given channel
// counts per bus, input and output parameter changes and events, and the process context.
// All storage is made up front; beginBlock prepares the next call without allocating.
class HostProcessData
{
public:
    HostProcessData(std::vector<int32> inputChannels, std::vector<int32> outputChannels, int32 maxSamples);
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;

    // Sets the block length (clamped to 0..maxSamples), empties the output changes and events,
    // clears the silence flags and zeroes the output buffers. Inputs stay as the caller left them.
    void beginBlock(int32 numSamples);

    ProcessData& data() { return data_; }
    int32 maxSamples() const { return maxSamples_; }
    // Null outside the buses and channels.
    Sample32* input(int32 bus, int32 channel);
    Sample32* output(int32 bus, int32 channel);

    ParameterChanges& inputChanges() { return *inputChanges_.get(); }
    ParameterChanges& outputChanges() { return *outputChanges_.get(); }
    EventList& inputEvents() { return *inputEvents_.get(); }
    EventList& outputEvents() { return *outputEvents_.get(); }
    ProcessContext& context() { return context_; }

private:
    struct Direction
    {
        std::vector<AudioBusBuffers> buses;
        std::vector<std::vector<Sample32*>> pointers;
        std::vector<std::vector<Sample32>> samples;
    };
    void build(Direction& direction, const std::vector<int32>& channels);
    Sample32* channel(Direction& direction, int32 bus, int32 index);

    int32 maxSamples_;
    Direction inputs_;
    Direction outputs_;
    IPtr<ParameterChanges> inputChanges_;
    IPtr<ParameterChanges> outputChanges_;
    IPtr<EventList> inputEvents_;
    IPtr<EventList> outputEvents_;
    ProcessContext context_{};
    ProcessData data_{};
};

}  // namespace vst3
