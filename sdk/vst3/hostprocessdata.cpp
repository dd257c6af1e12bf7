#include "sdk/vst3/hostprocessdata.h"

#include <algorithm>

namespace vst3 {

ParamValueQueue::ParamValueQueue(int32 maxPoints) : points_(static_cast<size_t>(std::max(maxPoints, 1))) {}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_)
        return kInvalidArgument;
    sampleOffset = points_[index].offset;
    value = points_[index].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    int32 at = 0;
    while (at < count_ && points_[at].offset < sampleOffset)
        ++at;
    if (at < count_ && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = at;
        return kResultOk;
    }
    if (count_ == static_cast<int32>(points_.size()))
        return kResultFalse;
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

} // namespace vst3
