#pragma once

// The low-latency driver interface the host's ASIO layer talks to: the driver object's
// operations, its result codes, sample types and the records exchanged with it. On this system
// the drivers are JACK clients (JackAsioDriver); the layer above sees only this interface.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using AsioError = int32_t;

constexpr AsioError kAsioOk = 0;
constexpr AsioError kAsioSuccess = 0x3F4847A0;  // the success answer of `future`
constexpr AsioError kAsioNotPresent = -1000;
constexpr AsioError kAsioHwMalfunction = -999;
constexpr AsioError kAsioInvalidParameter = -998;
constexpr AsioError kAsioInvalidMode = -997;
constexpr AsioError kAsioNoClock = -995;
constexpr AsioError kAsioNoMemory = -994;

// Sample types of a channel's buffers ("MSB" types are big-endian).
enum AsioSampleType : int32_t
{
    kAsioInt16Msb = 0,
    kAsioInt24Msb = 1,
    kAsioInt32Msb = 2,
    kAsioFloat32Msb = 3,
    kAsioFloat64Msb = 4,
    kAsioInt32Msb16 = 8,
    kAsioInt32Msb18 = 9,
    kAsioInt32Msb20 = 10,
    kAsioInt32Msb24 = 11,
    kAsioInt16Lsb = 16,
    kAsioInt24Lsb = 17,
    kAsioInt32Lsb = 18,
    kAsioFloat32Lsb = 19,
    kAsioFloat64Lsb = 20,
    kAsioInt32Lsb16 = 24,
    kAsioInt32Lsb18 = 25,
    kAsioInt32Lsb20 = 26,
    kAsioInt32Lsb24 = 27,
};

// Driver message selectors.
enum AsioMessageSelector : int32_t
{
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioSupportsInputMonitor = 10,
    kAsioOverload = 15,
};

// One created buffer pair: the direction, the driver channel and the two halves.
struct AsioBufferInfo
{
    int32_t isInput = 0;
    int32_t channelNum = 0;
    void* buffers[2] = {nullptr, nullptr};
};

struct AsioChannelInfo
{
    int32_t channel = 0;
    int32_t isInput = 0;
    int32_t isActive = 0;
    int32_t channelGroup = 0;
    int32_t type = 0;
    char name[32] = {};
};

struct AsioClockSource
{
    int32_t index = 0;
    int32_t associatedChannel = -1;
    int32_t associatedGroup = -1;
    int32_t isCurrentSource = 0;
    char name[32] = {};
};

// The time record of a buffer switch. The system time is in nanoseconds.
struct AsioTime
{
    enum Flags : uint32_t
    {
        kSystemTimeValid = 1u << 0,
        kSamplePositionValid = 1u << 1,
        kSampleRateValid = 1u << 2,
        kSampleRateChanged = 1u << 4,
        kClockSourceChanged = 1u << 5,
    };
    uint32_t flags = 0;
    int64_t samplePosition = 0;
    uint32_t systemTimeHi = 0;
    uint32_t systemTimeLo = 0;
    double sampleRate = 0;
};

// The host's four callbacks, in the driver interface's order.
struct AsioCallbacks
{
    void (*bufferSwitch)(int32_t bufferIndex, int32_t directProcess);
    void (*sampleRateDidChange)(double rate);
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* parameter);
    AsioTime* (*bufferSwitchTimeInfo)(AsioTime* time, int32_t bufferIndex, int32_t directProcess);
};

// The driver object. `init` answers true on success; the other operations answer an AsioError.
class IAsioDriver
{
public:
    virtual ~IAsioDriver() = default;
    virtual bool init(void* systemReference) = 0;
    virtual void getDriverName(char* name) = 0;  // 32 characters
    virtual int32_t getDriverVersion() = 0;
    virtual void getErrorMessage(char* message) = 0;  // 124 characters
    virtual AsioError start() = 0;
    virtual AsioError stop() = 0;
    virtual AsioError getChannels(int32_t* inputs, int32_t* outputs) = 0;
    virtual AsioError getLatencies(int32_t* input, int32_t* output) = 0;
    virtual AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                    int32_t* granularity) = 0;
    virtual AsioError canSampleRate(double rate) = 0;
    virtual AsioError getSampleRate(double* rate) = 0;
    virtual AsioError setSampleRate(double rate) = 0;
    virtual AsioError getClockSources(AsioClockSource* clocks, int32_t* count) = 0;
    virtual AsioError setClockSource(int32_t reference) = 0;
    virtual AsioError getSamplePosition(int64_t* position, int64_t* systemTimeNs) = 0;
    virtual AsioError getChannelInfo(AsioChannelInfo* info) = 0;
    virtual AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                    const AsioCallbacks* callbacks) = 0;
    virtual AsioError disposeBuffers() = 0;
    virtual AsioError controlPanel() = 0;
    virtual AsioError future(int32_t selector, void* parameter) = 0;
    virtual AsioError outputReady() = 0;
};

// One installed driver as the system lists it: its name and its class id (the text that
// creates it).
struct AsioRegistryEntry
{
    std::string name;
    std::string classId;
};

// Where the drivers are found and created.
class IAsioDriverRegistry
{
public:
    virtual ~IAsioDriverRegistry() = default;
    virtual std::vector<AsioRegistryEntry> Entries() = 0;
    // A new driver object of that class, or null.
    virtual std::unique_ptr<IAsioDriver> Create(const std::string& classId) = 0;
};
