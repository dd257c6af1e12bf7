/*
 * Drives one processor through a host's life cycle without audio hardware. The constructor creates
 * and initializes the processor, then either its controller or a recorder, and joins the pair
 * through proxies; it stops at the first failure and leaves the reason in error_. Later calls pass
 * straight to the processor, and the caller keeps their order: buses, setup, activate,
 * setProcessing, process. The destructor winds down whatever was reached. State travels as a byte
 * vector, wrapped in a fresh stream for each transfer.
 */
#include "sdk/vst3/hosting/offlinehost.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/memorystream.h"
#include "sdk/vst3/stringconvert.h"

namespace vst3::hosting {

tresult RecordingPoint::connect(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    if (other_)
        return kResultFalse;
    other_ = IPtr<IConnectionPoint>::share(other);
    return kResultOk;
}

tresult RecordingPoint::disconnect(IConnectionPoint* other)
{
    if (!other_ || other_.get() != other)
        return kResultFalse;
    other_.reset();
    return kResultOk;
}

tresult RecordingPoint::notify(IMessage* message)
{
    if (!message)
        return kResultFalse;
    RecordedMessage recorded;
    const char* id = message->getMessageID();
    recorded.id = id ? id : "";
    // The ids are enumerated through HostAttributeList::ids, so a message carrying another
    // implementation is recorded by its message id alone.
    if (auto* list = dynamic_cast<HostAttributeList*>(message->getAttributes())) {
        for (const std::string& key : list->ids()) {
            int64 integer = 0;
            double number = 0;
            // Room for 4096 code units: a longer string is cut there without a terminator, which
            // is why the conversion is given the 4096 bound too.
            TChar text[4096]{};
            const void* data = nullptr;
            uint32 size = 0;
            // An id holds one kind at a time and the getters of other kinds fail, so a single
            // branch stores the value.
            if (list->getInt(key.c_str(), integer) == kResultOk)
                recorded.ints[key] = integer;
            else if (list->getFloat(key.c_str(), number) == kResultOk)
                recorded.floats[key] = number;
            else if (list->getString(key.c_str(), text, sizeof text) == kResultOk)
                recorded.strings[key] = utf16ToUtf8(text, 4096);
            else if (list->getBinary(key.c_str(), data, size) == kResultOk) {
                // The pointer belongs to the sender's list, so the bytes are copied before notify
                // returns.
                const auto* bytes = static_cast<const uint8_t*>(data);
                recorded.binaries[key].assign(bytes, bytes + size);
            }
        }
    }
    messages_.push_back(std::move(recorded));
    return kResultOk;
}

tresult RecordingPoint::send(const char* id)
{
    if (!other_)
        return kResultFalse;
    // This reference is dropped on return, so a receiver that keeps the message must add its own.
    auto message = IPtr<HostMessage>::adopt(new HostMessage);
    message->setMessageID(id);
    message->getAttributes();
    return other_->notify(message.get());
}

std::vector<RecordedMessage> RecordingPoint::takeMessages()
{
    std::vector<RecordedMessage> out;
    out.swap(messages_);
    return out;
}

OfflineHost::OfflineHost(IPluginFactory* factory, const TUID processorClass, Peer peer,
                         const std::string& hostName)
    : application_(IPtr<HostApplication>::adopt(new HostApplication(hostName)))
{
    if (!factory) {
        error_ = "no factory";
        return;
    }
    void* obj = nullptr;
    if (factory->createInstance(processorClass, IComponent::iid.data(), &obj) != kResultOk || !obj) {
        error_ = "the processor class could not be created";
        return;
    }
    // The creation reference is kept as a raw pointer and released by the destructor, even after
    // an early return; the interfaces queried below carry further references, released separately.
    component_ = static_cast<IComponent*>(obj);
    if (component_->initialize(application_->unknown()) != kResultOk) {
        error_ = "the processor refused initialize";
        return;
    }
    processor_ = queryAs<IAudioProcessor>(component_);
    processorConnection_ = queryAs<IConnectionPoint>(component_);
    if (!processor_ || !processorConnection_) {
        error_ = "the processor lacks IAudioProcessor or IConnectionPoint";
        return;
    }
    IConnectionPoint* other = nullptr;
    if (peer == Peer::Controller) {
        TUID controllerClass{};
        // Cleared because it still holds the processor, which would hide a factory that reports
        // success without filling it.
        obj = nullptr;
        if (component_->getControllerClassId(controllerClass) != kResultOk ||
            factory->createInstance(controllerClass, IEditController::iid.data(), &obj) != kResultOk ||
            !obj) {
            error_ = "the controller class could not be created";
            return;
        }
        controller_ = static_cast<IEditController*>(obj);
        if (controller_->initialize(application_->unknown()) != kResultOk) {
            error_ = "the controller refused initialize";
            return;
        }
        controllerConnection_ = queryAs<IConnectionPoint>(controller_);
        other = controllerConnection_;
    } else {
        recorder_ = IPtr<RecordingPoint>::adopt(new RecordingPoint);
        other = recorder_.get();
    }
    if (!other) {
        error_ = "no connection point to join the processor to";
        return;
    }
    connection_ = std::make_unique<ProxyConnection>(processorConnection_, other);
    if (!connection_->connected())
        error_ = "the connection proxies could not join the two sides";
}

OfflineHost::~OfflineHost()
{
    if (processor_)
        processor_->setProcessing(0);
    if (active_ && component_)
        component_->setActive(0);
    // Disconnects while both sides are still alive and before either is terminated. application_
    // is a member, so it outlives both terminate calls.
    connection_.reset();
    if (controller_) {
        controller_->terminate();
        if (controllerConnection_)
            controllerConnection_->release();
        controller_->release();
    }
    if (component_) {
        component_->terminate();
        if (processorConnection_)
            processorConnection_->release();
        if (processor_)
            processor_->release();
        component_->release();
    }
}

tresult OfflineHost::arrangeBuses(std::vector<SpeakerArrangement> inputs,
                                  std::vector<SpeakerArrangement> outputs)
{
    if (!processor_)
        return kNotInitialized;
    // An empty vector passes a count of 0, and its data pointer may then be null.
    return processor_->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                          static_cast<int32>(outputs.size()));
}

tresult OfflineHost::setup(double sampleRate, int32_t maxBlock, int32_t mode)
{
    if (!processor_)
        return kNotInitialized;
    ProcessSetup setup{mode, kSample32, maxBlock, sampleRate};
    return processor_->setupProcessing(setup);
}

tresult OfflineHost::activate(bool active)
{
    if (!component_)
        return kNotInitialized;
    const tresult result = component_->setActive(active ? 1 : 0);
    // Changed only on success: after a refused deactivation active_ stays true and the destructor
    // tries again.
    if (result == kResultOk)
        active_ = active;
    return result;
}

tresult OfflineHost::setProcessing(bool processing)
{
    return processor_ ? processor_->setProcessing(processing ? 1 : 0) : kNotInitialized;
}

tresult OfflineHost::process(HostProcessData& block)
{
    return processor_ ? processor_->process(block.data()) : kNotInitialized;
}

tresult OfflineHost::poll()
{
    // The request travels from the recorder through the fromB_ proxy to the processor; with a real
    // controller there is no recorder and the answer is kResultFalse.
    return recorder_ ? recorder_->send("PollForMessages") : kResultFalse;
}

bool OfflineHost::saveState(std::vector<uint8_t>& out)
{
    if (!component_)
        return false;
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
    if (component_->getState(stream.get()) != kResultOk)
        return false;
    // Assigned only after getState succeeds, so a failure leaves the caller's vector as it was.
    out = stream->bytes();
    return true;
}

bool OfflineHost::loadState(const std::vector<uint8_t>& state)
{
    if (!component_)
        return false;
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(state.data(), state.size()));
    return component_->setState(stream.get()) == kResultOk;
}

bool OfflineHost::moveStateToController()
{
    std::vector<uint8_t> state;
    // Without a controller, as with a recorder peer, the answer is false and the processor is not
    // asked for its state.
    if (!controller_ || !saveState(state))
        return false;
    auto stream = IPtr<MemoryStream>::adopt(new MemoryStream(state.data(), state.size()));
    return controller_->setComponentState(stream.get()) == kResultOk;
}

}  // namespace vst3::hosting
