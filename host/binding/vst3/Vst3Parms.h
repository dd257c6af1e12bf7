#pragma once

#include "host/binding/events/EventRing.h"

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ivstparameterchanges.h"

#include <atomic>

class CVST3PlugIn;

// Parameter changes passed to and from the processor through an event ring of 1000 slots. Each
// collected change shows as a queue of its own with one point, so several changes of a parameter
// in one block appear as several queues of one id, in the order of their offsets. The input kind
// is read by the processor; the output kind is filled by it (and serves as the controller queue).
class CVST3Parms : public vst3::ImplementsInterfaces<vst3::IParameterChanges, vst3::IParamValueQueue>
{
public:
    static constexpr int kCapacity = 1000;

    CVST3Parms(CVST3PlugIn* plugIn, bool input);

    // IParameterChanges
    vst3::int32 getParameterCount() override;
    // The queue face, showing the change at the index.
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    // Output kind: the queue face for the id; input kind: null.
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // IParamValueQueue
    vst3::ParamID getParameterId() override;
    vst3::int32 getPointCount() override;
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

    // Queues one change; false when the ring is full.
    bool AddChange(vst3::ParamID id, vst3::int32 sampleOffset, double value);
    // Takes up to `maximum` waiting changes into the entry list, ordered by offset.
    int Collect(int maximum = kCapacity);
    // Returns the collected changes to the ring and empties the list.
    void FreeCollected();
    // The collected change at the index, or null.
    const VstParameterChangeEvent* GetCollected(int index) const;
    bool IsInput() const { return input_; }
    int Waiting() const { return ring_.UsedCount(); }

private:
    CVST3PlugIn* plugIn_;
    bool input_;
    CVstEventRing ring_;
    VstEventsPtr entries_;
    // Input kind: the entry the queue face shows; output kind: the id of the last addParameterData.
    vst3::int64 current_ = -1;
};
