/*
 * Declares the wrapper that stands between the host and an ASIO driver, together with the record
 * that Init fills. The expected order is Load, Init, the forwarding calls and finally Unload,
 * after which the same object can load another driver. Its methods are virtual, so a derived class
 * can replace single calls.
 */
#pragma once

#include "host/audio/asio/AsioInterface.h"

#include <memory>
#include <string>

// What Init learns of the driver.
struct AsioDriverInformation
{
    // Init resets it to this default and does not ask the driver for it.
    int32_t asioVersion = 2;
    int32_t driverVersion = 0;
    char name[32] = {};
    // Holds the driver's own reason after a failed init, or a fixed text after a successful one.
    char errorMessage[124] = {};
    void* systemReference = nullptr;
};

// One loaded driver behind a guarded call layer. Without a driver every forwarding call answers
// kAsioNotPresent and fills its outputs with neutral values.
class CAsioDriver
{
public:
    // The registry is held by reference and must outlive this object.
    explicit CAsioDriver(IAsioDriverRegistry& registry) : registry_(registry) {}
    virtual ~CAsioDriver();
    CAsioDriver(const CAsioDriver&) = delete;
    CAsioDriver& operator=(const CAsioDriver&) = delete;

    virtual AsioError Load(const std::string& classId);
    virtual AsioError Init(void* systemReference);
    virtual void Unload();

    virtual void getDriverName(char* name);
    virtual int32_t getDriverVersion();
    virtual void getErrorMessage(char* message);
    virtual AsioError start();
    virtual AsioError stop();
    virtual AsioError getChannels(int32_t* inputs, int32_t* outputs);
    virtual AsioError getLatencies(int32_t* input, int32_t* output);
    virtual AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                    int32_t* granularity);
    virtual AsioError canSampleRate(double rate);
    virtual AsioError getSampleRate(double* rate);
    virtual AsioError setSampleRate(double rate);
    virtual AsioError getClockSources(AsioClockSource* clocks, int32_t* count);
    virtual AsioError setClockSource(int32_t reference);
    virtual AsioError getSamplePosition(int64_t* position, int64_t* systemTimeNs);
    virtual AsioError getChannelInfo(AsioChannelInfo* info);
    virtual AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                                    const AsioCallbacks* callbacks);
    virtual AsioError disposeBuffers();
    virtual AsioError controlPanel();
    virtual AsioError future(int32_t selector, void* parameter);
    virtual AsioError outputReady();

    bool IsLoaded() const { return driver_ != nullptr; }
    bool IsStarted() const { return started_; }
    // Lets the host tell whether the driver it wants is the one already loaded.
    const std::string& ClassId() const { return classId_; }
    const AsioDriverInformation& Information() const { return information_; }

private:
    IAsioDriverRegistry& registry_;
    std::unique_ptr<IAsioDriver> driver_;
    std::string classId_;
    AsioDriverInformation information_;
    // True from a successful start until the next stop, Init or Unload.
    bool started_ = false;
};
