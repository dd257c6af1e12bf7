#pragma once

#include "host/audio/asio/AsioInterface.h"

#include <atomic>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

// A driver over one JACK server: its channels are the server's physical ports, its buffer size
// and rate are the server's. The host's "in_<n>" and "out_<n>" ports connect to the physical
// ports of the same numbers; every cycle is a buffer switch with direct processing, the cycle's
// port buffers being the driver buffers (Float32 LSB). A server that goes away, or a new buffer
// size or rate, asks the host for a reset; until it reopens, cycles of another size are silent.
// Its client is shared with the JACK MIDI ports (`CJackClientShare`), whose part of each cycle runs
// before the engine's.
class JackAsioDriver : public IAsioDriver
{
public:
    static constexpr const char* kClientName = "LumoHost";

    explicit JackAsioDriver(std::string serverName);
    ~JackAsioDriver() override;

    bool init(void* systemReference) override;
    void getDriverName(char* name) override;
    int32_t getDriverVersion() override { return 1; }
    void getErrorMessage(char* message) override;
    AsioError start() override;
    AsioError stop() override;
    AsioError getChannels(int32_t* inputs, int32_t* outputs) override;
    AsioError getLatencies(int32_t* input, int32_t* output) override;
    AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                            int32_t* granularity) override;
    AsioError canSampleRate(double rate) override;
    AsioError getSampleRate(double* rate) override;
    AsioError setSampleRate(double rate) override;
    AsioError getClockSources(AsioClockSource* clocks, int32_t* count) override;
    AsioError setClockSource(int32_t reference) override;
    AsioError getSamplePosition(int64_t* position, int64_t* systemTimeNs) override;
    AsioError getChannelInfo(AsioChannelInfo* info) override;
    AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const AsioCallbacks* callbacks) override;
    AsioError disposeBuffers() override;
    AsioError controlPanel() override { return kAsioNotPresent; }
    AsioError future(int32_t, void*) override { return kAsioInvalidParameter; }
    AsioError outputReady() override { return kAsioNotPresent; }

    // Cycles the server could not finish in time.
    int64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }

private:
    struct Port
    {
        _jack_port* port = nullptr;
        AsioBufferInfo* record = nullptr;
    };

    static int Process(uint32_t frames, void* self);
    static int BufferSizeChanged(uint32_t frames, void* self);
    static int SampleRateChanged(uint32_t rate, void* self);
    static int Xrun(void* self);
    static void Shutdown(void* self);
    static void LatencyChanged(int mode, void* self);
    static void ThreadInit(void* self);

    void Message(int32_t selector);
    void Connect();
    void DisposePorts();

    std::string serverName_;
    std::string errorMessage_;
    _jack_client* client_ = nullptr;
    std::vector<std::string> physicalInputs_;   // capture ports: our inputs
    std::vector<std::string> physicalOutputs_;  // playback ports: our outputs
    std::vector<Port> ports_;
    const AsioCallbacks* callbacks_ = nullptr;
    uint32_t blockSize_ = 0;
    uint32_t sampleRate_ = 0;
    bool active_ = false;
    std::atomic<bool> dead_{false};
    std::atomic<bool> resetAsked_{false};
    std::atomic<int64_t> xruns_{0};
};

// The JACK server this user's clients reach: $JACK_DEFAULT_SERVER or "default", one driver of
// that name; it never starts a server.
class JackDriverRegistry : public IAsioDriverRegistry
{
public:
    std::vector<AsioRegistryEntry> Entries() override;
    std::unique_ptr<IAsioDriver> Create(const std::string& classId) override;
};
