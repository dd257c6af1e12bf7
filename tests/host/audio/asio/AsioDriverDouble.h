// A scripted driver and registry for the driver layer's tests.
#pragma once

#include "host/audio/asio/AsioInterface.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace asiotest {

// What a scripted driver reports and how it behaves.
struct DriverScript
{
    int32_t inputs = 2;
    int32_t outputs = 2;
    int32_t minimum = 64;
    int32_t maximum = 2048;
    int32_t preferred = 256;
    // With -1 the host takes powers of two from the minimum up: by default a request for 300
    // becomes 512.
    int32_t granularity = -1;
    std::vector<double> rates = {44100, 48000, 96000};
    double currentRate = 44100;
    int32_t sampleType = kAsioFloat32Lsb;
    bool initFails = false;
    int32_t inputLatency = 32;
    int32_t outputLatency = 48;
};

// What the driver saw, kept by the registry beyond the driver's life.
struct DriverLog
{
    std::vector<double> ratesSet;
    // created is the buffer count of the latest createBuffers call, creates the number of such
    // calls.
    int created = 0;
    int creates = 0;
    int32_t bufferSize = 0;
    // Null before createBuffers and again after disposeBuffers, so non-null means that buffers
    // exist.
    const AsioCallbacks* callbacks = nullptr;
    // The caller's own array, not a copy; disposeBuffers leaves the pointer as it is, so use it
    // only while the buffers exist.
    AsioBufferInfo* infos = nullptr;
};

// Works on its own copy of the script, so a rate set here is forgotten with the driver, while
// everything written to the log stays in the registry, which must outlive the driver.
class ScriptedDriver : public IAsioDriver
{
public:
    ScriptedDriver(DriverScript script, DriverLog& log) : script_(std::move(script)), log_(log) {}

    bool init(void*) override { return !script_.initFails; }
    void getDriverName(char* name) override { std::strcpy(name, "Scripted"); }
    int32_t getDriverVersion() override { return 7; }
    void getErrorMessage(char* message) override { std::strcpy(message, "no hardware"); }
    AsioError start() override { return kAsioOk; }
    AsioError stop() override { return kAsioOk; }
    AsioError getChannels(int32_t* inputs, int32_t* outputs) override
    {
        *inputs = script_.inputs;
        *outputs = script_.outputs;
        return kAsioOk;
    }
    AsioError getLatencies(int32_t* input, int32_t* output) override
    {
        *input = script_.inputLatency;
        *output = script_.outputLatency;
        return kAsioOk;
    }
    AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                            int32_t* granularity) override
    {
        *minimum = script_.minimum;
        *maximum = script_.maximum;
        *preferred = script_.preferred;
        *granularity = script_.granularity;
        return kAsioOk;
    }
    AsioError canSampleRate(double rate) override
    {
        // Compared exactly, so a rate must be listed with the very value the host asks for.
        for (double accepted : script_.rates)
            if (accepted == rate)
                return kAsioOk;
        return kAsioNoClock;
    }
    AsioError getSampleRate(double* rate) override
    {
        *rate = script_.currentRate;
        return kAsioOk;
    }
    AsioError setSampleRate(double rate) override
    {
        // Takes any rate without consulting rates, and logs it, so tests can see a rate set that
        // canSampleRate would have refused.
        log_.ratesSet.push_back(rate);
        script_.currentRate = rate;
        return kAsioOk;
    }
    AsioError getClockSources(AsioClockSource*, int32_t* count) override
    {
        *count = 0;
        return kAsioOk;
    }
    AsioError setClockSource(int32_t) override { return kAsioOk; }
    AsioError getSamplePosition(int64_t* position, int64_t* systemTimeNs) override
    {
        *position = 0;
        *systemTimeNs = 0;
        return kAsioOk;
    }
    AsioError getChannelInfo(AsioChannelInfo* info) override
    {
        info->type = script_.sampleType;
        // Channels count from 0 but names from 1: output channel 3 is called "Out 4".
        std::snprintf(info->name, sizeof(info->name), "%s %d", info->isInput ? "In" : "Out",
                      info->channel + 1);
        return kAsioOk;
    }
    AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const AsioCallbacks* callbacks) override
    {
        // All vectors are built before any pointer is taken, so none moves afterwards. Entry i
        // owns vectors 2 * i and 2 * i + 1, one for each half: entry 1 gets 2 and 3.
        memory_.assign(static_cast<size_t>(count) * 2, std::vector<double>(static_cast<size_t>(bufferSize)));
        for (int32_t i = 0; i < count; ++i)
            for (int half = 0; half < 2; ++half)
                infos[i].buffers[half] = memory_[static_cast<size_t>(2 * i + half)].data();
        ++log_.creates;
        log_.created = count;
        log_.bufferSize = bufferSize;
        log_.callbacks = callbacks;
        log_.infos = infos;
        return kAsioOk;
    }
    AsioError disposeBuffers() override
    {
        memory_.clear();
        log_.callbacks = nullptr;
        return kAsioOk;
    }
    AsioError controlPanel() override { return kAsioOk; }
    AsioError future(int32_t, void*) override { return kAsioInvalidParameter; }
    AsioError outputReady() override { return kAsioNotPresent; }

private:
    DriverScript script_;
    DriverLog& log_;
    std::vector<std::vector<double>> memory_;  // room for any sample type
};

// Drivers by name; each name is its own class id.
class ScriptedRegistry : public IAsioDriverRegistry
{
public:
    void Add(const std::string& name, DriverScript script)
    {
        // Keeps the order of adding, which the map would lose to sorting. Adding a name twice
        // lists it twice, with the later script for both.
        names_.push_back(name);
        scripts_[name] = std::move(script);
    }
    std::vector<AsioRegistryEntry> Entries() override
    {
        std::vector<AsioRegistryEntry> entries;
        for (const std::string& name : names_)
            entries.push_back(AsioRegistryEntry{name, name});
        return entries;
    }
    std::unique_ptr<IAsioDriver> Create(const std::string& classId) override
    {
        auto found = scripts_.find(classId);
        if (found == scripts_.end())
            return nullptr;
        // The script is copied, so each driver starts at the scripted rate, but drivers of one
        // class id share a log, where ratesSet and creates add up over them. The reference stays
        // valid because a std::map does not move its entries when others are added.
        return std::make_unique<ScriptedDriver>(found->second, logs_[classId]);
    }
    DriverLog& Log(const std::string& name) { return logs_[name]; }

private:
    std::vector<std::string> names_;
    std::map<std::string, DriverScript> scripts_;
    std::map<std::string, DriverLog> logs_;
};

}  // namespace asiotest
