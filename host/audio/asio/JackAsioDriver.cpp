/*
 * Presents a JACK client as a driver with one fixed block size and sample rate, both read when
 * init opens the client. createBuffers registers a port per requested channel, and start activates
 * the client and wires those ports to the physical ones. From then on JACK runs Process, which
 * hands its buffers to the host through the caller's records. Ports are created only while stopped
 * and disposed of after a stop. Changes on the server's side reach the host as messages.
 */
#include "host/audio/asio/JackAsioDriver.h"

#include "host/audio/JackClientShare.h"
#include "host/audio/guard/SEHandler.h"

#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void quiet(const char*) {}

void copyText(char* destination, size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}

std::vector<std::string> physicalPorts(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port)
        names.emplace_back(*port);
    jack_free(static_cast<void*>(ports));
    return names;
}

// The latency of a physical port in that direction, frames.
int32_t portLatency(jack_client_t* client, const std::vector<std::string>& ports,
                    jack_latency_callback_mode_t mode)
{
    if (ports.empty())
        return 0;
    jack_port_t* port = jack_port_by_name(client, ports.front().c_str());
    if (port == nullptr)
        return 0;
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, mode, &range);
    return static_cast<int32_t>(range.max);
}

}  // namespace

JackAsioDriver::JackAsioDriver(std::string serverName) : serverName_(std::move(serverName)) {}

JackAsioDriver::~JackAsioDriver()
{
    if (client_ == nullptr)
        return;
    // A client whose server went may only be closed.
    if (active_ && !dead_.load(std::memory_order_acquire))
        jack_deactivate(client_);
    CJackClientShare::Instance().Closing(client_);
    jack_client_close(client_);
}

bool JackAsioDriver::init(void*)
{
    if (client_ != nullptr)
        return true;
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    // JackNoStartServer makes the open fail when no server runs instead of launching one.
    // JackServerName is what makes JACK read the extra serverName_ argument.
    client_ = jack_client_open(kClientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, serverName_.c_str());
    if (client_ == nullptr) {
        errorMessage_ = "The JACK server \"" + serverName_ + "\" is not running";
        return false;
    }
    blockSize_ = jack_get_buffer_size(client_);
    sampleRate_ = jack_get_sample_rate(client_);
    // The callbacks are set here because JACK takes them only while the client is inactive, and
    // start() activates it later.
    jack_set_thread_init_callback(client_, &JackAsioDriver::ThreadInit, this);
    jack_set_process_callback(client_, &JackAsioDriver::Process, this);
    jack_set_buffer_size_callback(client_, &JackAsioDriver::BufferSizeChanged, this);
    jack_set_sample_rate_callback(client_, &JackAsioDriver::SampleRateChanged, this);
    jack_set_xrun_callback(client_, &JackAsioDriver::Xrun, this);
    jack_on_shutdown(client_, &JackAsioDriver::Shutdown, this);
    jack_set_latency_callback(
        client_,
        [](jack_latency_callback_mode_t mode, void* self) { LatencyChanged(static_cast<int>(mode), self); },
        this);
    // Directions are seen from the graph: a sound card's capture port delivers samples, so it is a
    // JACK output and a host input. The lists are read once, and a channel number is an index into
    // them.
    physicalInputs_ = physicalPorts(client_, JackPortIsOutput);
    physicalOutputs_ = physicalPorts(client_, JackPortIsInput);
    CJackClientShare::Instance().Opened(client_);
    return true;
}

void JackAsioDriver::getDriverName(char* name)
{
    copyText(name, 32, "JACK");
}

void JackAsioDriver::getErrorMessage(char* message)
{
    copyText(message, 124, errorMessage_);
}

AsioError JackAsioDriver::start()
{
    if (client_ == nullptr || dead_.load(std::memory_order_acquire))
        return kAsioNotPresent;
    if (active_)
        return kAsioOk;
    if (jack_activate(client_) != 0)
        return kAsioHwMalfunction;
    active_ = true;
    // JACK connects only ports of an active client, so this cannot come before jack_activate.
    Connect();
    CJackClientShare::Instance().Activated(client_);
    return kAsioOk;
}

AsioError JackAsioDriver::stop()
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    // After a shutdown the JACK call is skipped, but the share is still told and the flag cleared,
    // so buffers can be created again only after a stop in either case.
    if (active_ && !dead_.load(std::memory_order_acquire))
        jack_deactivate(client_);
    if (active_)
        CJackClientShare::Instance().Deactivated(client_);
    active_ = false;
    return kAsioOk;
}

void JackAsioDriver::Connect()
{
    for (const Port& port : ports_) {
        const auto channel = static_cast<size_t>(port.record->channelNum);
        if (port.record->isInput)
            jack_connect(client_, physicalInputs_[channel].c_str(), jack_port_name(port.port));
        else
            jack_connect(client_, jack_port_name(port.port), physicalOutputs_[channel].c_str());
    }
}

AsioError JackAsioDriver::getChannels(int32_t* inputs, int32_t* outputs)
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    *inputs = static_cast<int32_t>(physicalInputs_.size());
    *outputs = static_cast<int32_t>(physicalOutputs_.size());
    return kAsioOk;
}

// Output counts one block more than the port reports: with a playback latency of 256 frames and
// blocks of 128, the answer is 384. A direction without physical ports contributes 0.
AsioError JackAsioDriver::getLatencies(int32_t* input, int32_t* output)
{
    if (client_ == nullptr || dead_.load(std::memory_order_acquire))
        return kAsioNotPresent;
    *input = portLatency(client_, physicalInputs_, JackCaptureLatency);
    *output = portLatency(client_, physicalOutputs_, JackPlaybackLatency) + static_cast<int32_t>(blockSize_);
    return kAsioOk;
}

// The server sets the block size, so the range collapses to one value and createBuffers refuses
// any other.
AsioError JackAsioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                        int32_t* granularity)
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    *minimum = *maximum = *preferred = static_cast<int32_t>(blockSize_);
    *granularity = 0;
    return kAsioOk;
}

AsioError JackAsioDriver::canSampleRate(double rate)
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    // The server owns the rate, so nothing is changed: setSampleRate goes through this same test
    // and succeeds only for the rate read in init.
    return rate == sampleRate_ ? kAsioOk : kAsioNoClock;
}

AsioError JackAsioDriver::getSampleRate(double* rate)
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    *rate = sampleRate_;
    return kAsioOk;
}

AsioError JackAsioDriver::setSampleRate(double rate)
{
    return canSampleRate(rate);
}

AsioError JackAsioDriver::getClockSources(AsioClockSource* clocks, int32_t* count)
{
    if (clocks == nullptr || count == nullptr || *count < 1)
        return kAsioInvalidParameter;
    clocks[0] = AsioClockSource{};
    clocks[0].isCurrentSource = 1;
    copyText(clocks[0].name, sizeof(clocks[0].name), "JACK");
    *count = 1;
    return kAsioOk;
}

AsioError JackAsioDriver::setClockSource(int32_t reference)
{
    return reference == 0 ? kAsioOk : kAsioInvalidMode;
}

AsioError JackAsioDriver::getSamplePosition(int64_t* position, int64_t* systemTimeNs)
{
    if (client_ == nullptr || dead_.load(std::memory_order_acquire))
        return kAsioNotPresent;
    // The position is JACK's 32-bit frame counter, which wraps after about 24.8 hours at 48000 Hz.
    // JACK gives the time in microseconds, hence the factor of 1000.
    const jack_nframes_t frame = jack_last_frame_time(client_);
    *position = frame;
    *systemTimeNs = static_cast<int64_t>(jack_frames_to_time(client_, frame)) * 1000;
    return kAsioOk;
}

AsioError JackAsioDriver::getChannelInfo(AsioChannelInfo* info)
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    const std::vector<std::string>& ports = info->isInput ? physicalInputs_ : physicalOutputs_;
    if (info->channel < 0 || info->channel >= static_cast<int32_t>(ports.size()))
        return kAsioInvalidParameter;
    info->isActive = 0;
    for (const Port& port : ports_)
        if (port.record->channelNum == info->channel && (port.record->isInput != 0) == (info->isInput != 0))
            info->isActive = 1;
    info->channelGroup = 0;
    info->type = kAsioFloat32Lsb;
    const std::string& name = ports[static_cast<size_t>(info->channel)];
    // Drops the client part of the JACK name: system:capture_1 becomes capture_1.
    const size_t colon = name.find(':');
    copyText(info->name, sizeof(info->name), colon == std::string::npos ? name : name.substr(colon + 1));
    return kAsioOk;
}

AsioError JackAsioDriver::createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                        const AsioCallbacks* callbacks)
{
    if (client_ == nullptr || dead_.load(std::memory_order_acquire))
        return kAsioNotPresent;
    // A second set of buffers needs disposeBuffers first. Process walks ports_ without a lock, so
    // the list must not grow while the client is active.
    if (active_ || !ports_.empty())
        return kAsioInvalidMode;
    if (bufferSize != static_cast<int32_t>(blockSize_) || count < 0 || (count > 0 && infos == nullptr))
        return kAsioInvalidMode;
    for (int32_t i = 0; i < count; ++i) {
        AsioBufferInfo& record = infos[i];
        const auto& physical = record.isInput ? physicalInputs_ : physicalOutputs_;
        record.buffers[0] = record.buffers[1] = nullptr;
        if (record.channelNum < 0 || record.channelNum >= static_cast<int32_t>(physical.size())) {
            DisposePorts();
            return kAsioInvalidParameter;
        }
        // Names count from 1, so input channel 0 becomes in_1. JACK wants port names unique within
        // a client, so a channel listed twice fails to register and the ports made so far are
        // removed.
        char name[32];
        std::snprintf(name, sizeof(name), record.isInput ? "in_%d" : "out_%d", record.channelNum + 1);
        jack_port_t* port = jack_port_register(client_, name, JACK_DEFAULT_AUDIO_TYPE,
                                               record.isInput ? JackPortIsInput : JackPortIsOutput, 0);
        if (port == nullptr) {
            DisposePorts();
            return kAsioNoMemory;
        }
        // Keeps the address of the caller's record, not a copy. Process writes the buffer pointers
        // through it, so the array must stay in place until the ports are disposed of.
        ports_.push_back(Port{port, &record});
    }
    callbacks_ = callbacks;
    return kAsioOk;
}

void JackAsioDriver::DisposePorts()
{
    for (const Port& port : ports_)
        if (!dead_.load(std::memory_order_acquire))
            jack_port_unregister(client_, port.port);
    ports_.clear();
}

AsioError JackAsioDriver::disposeBuffers()
{
    if (client_ == nullptr)
        return kAsioNotPresent;
    // On a live client this ends the process cycles, which use both the ports and callbacks_,
    // before either is taken away.
    stop();
    DisposePorts();
    callbacks_ = nullptr;
    return kAsioOk;
}

void JackAsioDriver::Message(int32_t selector)
{
    // Null until createBuffers succeeds and again after disposeBuffers; a message in those phases
    // is dropped.
    const AsioCallbacks* callbacks = callbacks_;
    if (callbacks != nullptr && callbacks->asioMessage != nullptr)
        callbacks->asioMessage(selector, 0, nullptr, nullptr);
}

int JackAsioDriver::Process(uint32_t frames, void* self)
{
    auto* driver = static_cast<JackAsioDriver*>(self);
    // The MIDI ports on this client first: their input is read before the engine's block.
    CJackClientShare::Instance().Cycle(frames);
    // JACK keeps no output between cycles: what the host does not write this cycle is silence.
    for (const Port& port : driver->ports_)
        if (!port.record->isInput)
            std::memset(jack_port_get_buffer(port.port, frames), 0, frames * sizeof(float));
    // A block of another size is not passed on, since the host's buffers were settled for
    // blockSize_. The outputs are already cleared, so that cycle is silent.
    if (frames != driver->blockSize_ || driver->callbacks_ == nullptr)
        return 0;
    for (const Port& port : driver->ports_) {
        void* buffer = jack_port_get_buffer(port.port, frames);
        // JACK may hand out different memory in each cycle, so the pointers are renewed every
        // time. There is no double buffering: both halves are the same memory, and the index
        // passed on is 0 throughout.
        port.record->buffers[0] = port.record->buffers[1] = buffer;
    }
    driver->callbacks_->bufferSwitch(0, 1);
    return 0;
}

int JackAsioDriver::BufferSizeChanged(uint32_t frames, void* self)
{
    auto* driver = static_cast<JackAsioDriver*>(self);
    // blockSize_ keeps its value from init, so a new size asks the host for a reset rather than
    // being adopted here. A notice that repeats the current size is ignored.
    if (frames != driver->blockSize_)
        driver->Message(kAsioResetRequest);
    return 0;
}

int JackAsioDriver::SampleRateChanged(uint32_t rate, void* self)
{
    auto* driver = static_cast<JackAsioDriver*>(self);
    if (rate != driver->sampleRate_)
        driver->Message(kAsioResetRequest);
    return 0;
}

int JackAsioDriver::Xrun(void* self)
{
    static_cast<JackAsioDriver*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackAsioDriver::Shutdown(void* self)
{
    auto* driver = static_cast<JackAsioDriver*>(self);
    // Set before the two calls below, so that code reacting to them already finds the client
    // marked dead. The client itself stays open until the destructor closes it.
    driver->dead_.store(true, std::memory_order_release);
    CJackClientShare::Instance().ServerGone(driver->client_);
    driver->Message(kAsioResetRequest);
}

void JackAsioDriver::LatencyChanged(int, void* self)
{
    static_cast<JackAsioDriver*>(self)->Message(kAsioLatenciesChanged);
}

void JackAsioDriver::ThreadInit(void*)
{
    CSEHandler::PrepareThread();
}

std::vector<AsioRegistryEntry> JackDriverRegistry::Entries()
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    // An empty variable counts as unset. The server's name serves as both driver name and class
    // id, and Create passes it on as the server that init opens.
    const std::string name = server != nullptr && *server != '\0' ? server : "default";
    return {AsioRegistryEntry{name, name}};
}

std::unique_ptr<IAsioDriver> JackDriverRegistry::Create(const std::string& classId)
{
    return std::make_unique<JackAsioDriver>(classId);
}
