// Component and AudioEffect: the processor side's bus bookkeeping and default behaviour.
#pragma once

#include "sdk/vst3/bus.h"
#include "sdk/vst3/componentbase.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"

namespace vst3 {

// Forwards the three FUnknown methods of an added interface base to an implementing base class.
#define VST3_FORWARD_FUNKNOWN(BaseClass)                                                                     \
    ::vst3::tresult queryInterface(const ::vst3::TUID iid, void** obj) override                              \
    {                                                                                                        \
        return BaseClass::queryInterface(iid, obj);                                                          \
    }                                                                                                        \
    ::vst3::uint32 addRef() override                                                                         \
    {                                                                                                        \
        return BaseClass::addRef();                                                                          \
    }                                                                                                        \
    ::vst3::uint32 release() override                                                                        \
    {                                                                                                        \
        return BaseClass::release();                                                                         \
    }

// Base for a processor that keeps its busses in four owned lists and answers the host's bus
// questions from them. The context and peer connection live in ComponentBase, to which initialize,
// terminate, connect and disconnect delegate.
class Component : public ImplementsInterfaces<IComponent, IConnectionPoint>, public ComponentBase
{
public:
    Component();

    // Call this before the host asks for the controller class, typically in the subclass
    // constructor.
    void setControllerClass(const Uid& cid) { controllerClass_ = cid; }

    // IPluginBase
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    // Accepts both states without doing anything; override it to allocate or free processing
    // resources.
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // With the default flags the bus starts active; with flags of 0 it stays inactive until
    // activateBus is called. The returned pointer is borrowed and valid until removeAllBusses or
    // terminate.
    AudioBus* addAudioInput(std::string name, SpeakerArrangement arr, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(std::string name, SpeakerArrangement arr, BusType type = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // The default of 16 matches the channels of a MIDI connection.
    EventBus* addEventInput(std::string name, int32 channels = 16, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(std::string name, int32 channels = 16, BusType type = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    void removeAllBusses();

    // Points at a member list, so the caller must not delete it; null for an unknown type or
    // direction.
    BusList* getBusList(MediaType type, BusDirection dir);
    const Uid& controllerClass() const { return controllerClass_; }

private:
    Uid controllerClass_;
    // The tags must agree with the choice made in getBusList. The audio lists may hold nothing but
    // AudioBus objects, since AudioEffect casts their entries without a check.
    BusList audioInputs_{kAudio, kInput};
    BusList audioOutputs_{kAudio, kOutput};
    BusList eventInputs_{kEvent, kInput};
    BusList eventOutputs_{kEvent, kOutput};
};

// Adds the audio processing interface to the bus handling. A usable effect overrides at least
// process, whose default answers kNotImplemented.
class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements
{
public:
    // The two added interfaces each bring their own unimplemented FUnknown methods. Forwarding
    // them makes the class concrete and keeps a single reference count, whichever interface the
    // host holds.
    VST3_FORWARD_FUNKNOWN(Component)

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    // No delay is reported; an effect with look-ahead has to override this so the host can
    // compensate.
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    // An effect that still sounds after its input ends, such as a reverb, has to override this.
    uint32 getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 getProcessContextRequirements() override { return 0; }

    // A reference to the live member, so its contents change with the next accepted
    // setupProcessing.
    const ProcessSetup& processSetup() const { return processSetup_; }

protected:
    void* findInterface(const char* iid) override;

    // Values in force until the host calls setupProcessing: realtime, 32-bit samples, blocks of up
    // to 1024 samples and 44100 Hz.
    ProcessSetup processSetup_{kRealtime, kSample32, 1024, 44100.0};
};

}  // namespace vst3
