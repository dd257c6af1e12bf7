/*
 * Supplies default processor behaviour on top of four bus lists, one for each pairing of audio or
 * event with input or output. Host queries name a media type, a direction and an index; getBusList
 * picks the list and the index is checked there. A subclass adds its busses after a successful
 * initialize, and terminate drops them again. The audio layer adds speaker arrangements and the
 * stored processing setup, and leaves the actual processing to a subclass.
 */
#include "sdk/vst3/audioeffect.h"

namespace vst3 {

Component::Component() = default;

// Answers kResultFalse when called twice without terminate. A subclass should check the result
// before adding busses, or a repeated call would append them a second time.
tresult Component::initialize(FUnknown* context)
{
    return initializeBase(context);
}

// Destroys the busses, so pointers returned by the add methods are dead afterwards and a later
// initialize has to be followed by adding them again.
tresult Component::terminate()
{
    removeAllBusses();
    return terminateBase();
}

tresult Component::getControllerClassId(TUID classId)
{
    if (!classId)
        return kInvalidArgument;
    // Without a valid id the caller's buffer stays unwritten.
    if (!FUID(controllerClass_).isValid())
        return kResultFalse;
    controllerClass_.copyTo(classId);
    return kResultOk;
}

tresult Component::setIoMode(IoMode /*mode*/)
{
    return kNotImplemented;
}

// Null for a media type or direction outside the four known pairs, so callers taking host values
// must test the result before using it.
BusList* Component::getBusList(MediaType type, BusDirection dir)
{
    if (type == kAudio)
        return dir == kInput ? &audioInputs_ : dir == kOutput ? &audioOutputs_ : nullptr;
    if (type == kEvent)
        return dir == kInput ? &eventInputs_ : dir == kOutput ? &eventOutputs_ : nullptr;
    return nullptr;
}

int32 Component::getBusCount(MediaType type, BusDirection dir)
{
    const BusList* list = getBusList(type, dir);
    return list ? list->size() : 0;
}

tresult Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    const BusList* list = getBusList(type, dir);
    const Bus* bus = list ? list->at(index) : nullptr;
    if (!bus)
        return kInvalidArgument;
    // Cleared first so that no stale caller data survives. Type and direction are filled in here
    // because a bus does not know them; its virtual getInfo supplies the rest, including the
    // channel count.
    info = {};
    info.mediaType = type;
    info.direction = dir;
    return bus->getInfo(info) ? kResultOk : kResultFalse;
}

tresult Component::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
    return kNotImplemented;
}

tresult Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    BusList* list = getBusList(type, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus)
        return kInvalidArgument;
    // Any non-zero state counts as active. Just the flag of this one bus changes.
    bus->setActive(state != 0);
    return kResultOk;
}

tresult Component::setActive(TBool /*state*/)
{
    return kResultOk;
}

tresult Component::setState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult Component::getState(IBStream* /*state*/)
{
    return kNotImplemented;
}

tresult Component::connect(IConnectionPoint* other)
{
    return connectBase(other);
}

tresult Component::disconnect(IConnectionPoint* other)
{
    return disconnectBase(other);
}

// kResultFalse tells the sender that the message was not handled; a subclass that expects messages
// from its controller overrides this.
tresult Component::notify(IMessage* /*message*/)
{
    return kResultFalse;
}

namespace {

// Adds a bus to a list, active when its flags say it is active by default.
template <typename SomeBus>
SomeBus* addBus(BusList& list, std::unique_ptr<SomeBus> bus)
{
    // Taken before the move below, which leaves the unique_ptr empty. The list owns the bus from
    // then on, and the returned pointer is borrowed.
    SomeBus* raw = bus.get();
    raw->setActive((raw->getFlags() & BusInfo::kDefaultActive) != 0);
    list.add(std::move(bus));
    return raw;
}

}  // namespace

// The position in the list is the index the host uses, so the order of these calls defines the bus
// numbering.
AudioBus* Component::addAudioInput(std::string name, SpeakerArrangement arr, BusType type, int32 flags)
{
    return addBus(audioInputs_, std::make_unique<AudioBus>(std::move(name), type, flags, arr));
}

AudioBus* Component::addAudioOutput(std::string name, SpeakerArrangement arr, BusType type, int32 flags)
{
    return addBus(audioOutputs_, std::make_unique<AudioBus>(std::move(name), type, flags, arr));
}

EventBus* Component::addEventInput(std::string name, int32 channels, BusType type, int32 flags)
{
    return addBus(eventInputs_, std::make_unique<EventBus>(std::move(name), type, flags, channels));
}

EventBus* Component::addEventOutput(std::string name, int32 channels, BusType type, int32 flags)
{
    return addBus(eventOutputs_, std::make_unique<EventBus>(std::move(name), type, flags, channels));
}

void Component::removeAllBusses()
{
    audioInputs_.clear();
    audioOutputs_.clear();
    eventInputs_.clear();
    eventOutputs_.clear();
}

// Both added interfaces derive from FUnknown as well. A query for FUnknown itself is kept away
// from them and left to Component, so that the object shows a single identity. The casts matter
// because the result is a void pointer and each base sits at its own offset.
void* AudioEffect::findInterface(const char* iid)
{
    if (interfaceMatches<IAudioProcessor>(iid) && !FUnknown::iid.equals(iid))
        return static_cast<IAudioProcessor*>(this);
    if (interfaceMatches<IProcessContextRequirements>(iid) && !FUnknown::iid.equals(iid))
        return static_cast<IProcessContextRequirements*>(this);
    return Component::findInterface(iid);
}

tresult AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                        int32 numOuts)
{
    BusList* ins = getBusList(kAudio, kInput);
    BusList* outs = getBusList(kAudio, kOutput);
    // All checks come before the first write, so a refused call changes no bus. Fewer arrangements
    // than busses are accepted: with two inputs and numIns of 1, input 1 keeps its arrangement.
    if (numIns < 0 || numOuts < 0 || numIns > ins->size() || numOuts > outs->size())
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    for (int32 i = 0; i < numIns; ++i)
        static_cast<AudioBus*>(ins->at(i))->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        static_cast<AudioBus*>(outs->at(i))->setArrangement(outputs[i]);
    return kResultTrue;
}

tresult AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    BusList* list = getBusList(kAudio, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus)
        return kInvalidArgument;
    // The cast is unchecked and holds because the audio lists are filled with AudioBus objects.
    arr = static_cast<AudioBus*>(bus)->getArrangement();
    return kResultTrue;
}

tresult AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // Goes through the virtual method, so a subclass that overrides canProcessSampleSize to accept
    // 64-bit samples needs no change here. A refused setup leaves the previous one in place.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup_ = setup;
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool /*state*/)
{
    return kNotImplemented;
}

tresult AudioEffect::process(ProcessData& /*data*/)
{
    return kNotImplemented;
}

}  // namespace vst3
