// A host without audio devices: creates a processor and its controller through a module's factory,
// joins them (or the processor and a recording point) through connection proxies, arranges buses,
// sets up and activates the processor and moves states through memory streams.
#pragma once

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivstaudioprocessor.h"
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/ivsteditcontroller.h"
#include "sdk/vst3/ivstmessage.h"
#include "sdk/vst3/ipluginbase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vst3::hosting {

// One message as it arrived, with its attributes by kind.
struct RecordedMessage
{
    std::string id;
    std::map<std::string, int64_t> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<uint8_t>> binaries;
};

// Stands where a controller would: keeps what it receives and sends messages of its own.
class RecordingPoint : public vst3::ImplementsInterfaces<vst3::IConnectionPoint>
{
public:
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;

    // Sends a message without attributes to the connected side; its answer.
    vst3::tresult send(const char* id);
    std::vector<RecordedMessage> takeMessages();
    const std::vector<RecordedMessage>& messages() const { return messages_; }

private:
    vst3::IPtr<vst3::IConnectionPoint> other_;
    std::vector<RecordedMessage> messages_;
};

class OfflineHost
{
public:
    enum class Peer
    {
        Controller,  // the processor's own controller
        Recorder,    // a recording point in the controller's place
    };

    OfflineHost(vst3::IPluginFactory* factory, const vst3::TUID processorClass, Peer peer,
                const std::string& hostName = "Norva Offline Host");
    ~OfflineHost();
    OfflineHost(const OfflineHost&) = delete;
    OfflineHost& operator=(const OfflineHost&) = delete;

    // False when a class could not be created, initialised or connected; error() says why.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    vst3::IConnectionPoint* processorConnection() const { return processorConnection_; }
    RecordingPoint* recorder() const { return recorder_.get(); }
    HostApplication* application() const { return application_.get(); }

    vst3::tresult arrangeBuses(std::vector<vst3::SpeakerArrangement> inputs,
                               std::vector<vst3::SpeakerArrangement> outputs);
    vst3::tresult setup(double sampleRate, int32_t maxBlock, int32_t mode = vst3::kRealtime);
    vst3::tresult activate(bool active);
    vst3::tresult setProcessing(bool processing);
    // One block of the given process data.
    vst3::tresult process(vst3::HostProcessData& block);
    // The recording point asks the processor for its messages.
    vst3::tresult poll();

    // The processor's state as the host stores it, and back.
    bool saveState(std::vector<uint8_t>& out);
    bool loadState(const std::vector<uint8_t>& state);
    // The processor's state handed to the controller, as hosts do after loading a project.
    bool moveStateToController();

private:
    vst3::IPtr<HostApplication> application_;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IConnectionPoint* processorConnection_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    vst3::IConnectionPoint* controllerConnection_ = nullptr;
    vst3::IPtr<RecordingPoint> recorder_;
    std::unique_ptr<ProxyConnection> connection_;
    bool active_ = false;
    std::string error_;
};

}  // namespace vst3::hosting
