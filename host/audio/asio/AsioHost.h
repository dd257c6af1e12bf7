#pragma once

#include "host/audio/asio/AsioDriver.h"
#include "host/audio/asio/AsioDriverList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

// What the host knows of one usable driver, for the device dialog.
struct AsioDriverInfo
{
    std::string name;
    std::string classId;
    int32_t driverVersion = 0;
    std::vector<uint32_t> sampleRates;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t minimumSize = 0;
    int32_t maximumSize = 0;
    int32_t preferredSize = 0;
    int32_t granularity = 0;  // -1: powers of two; 0: the preferred size only
    int32_t inputLatency = 0;
    int32_t outputLatency = 0;
    bool detected = false;
};

// One open driver: opens it by name, settles the buffer size and the rate, creates its buffers
// for the chosen channels, takes its callbacks and answers its messages. The driver calls four
// plain functions, so one host at a time (the current host) owns driver buffers.
class CAsioHost : public AsioDriverList
{
public:
    static constexpr int kMaxChannels = 254;  // each direction
    static constexpr uint32_t kStandardRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

    // The profile may be null (every setting at its default).
    CAsioHost(IAsioDriverRegistry& registry, platform::SettingsStore* profile);
    ~CAsioHost() override;

    // Opens the driver of that name; the buffer size and the rate come back as set.
    virtual bool Open(const char* driverName, int32_t* bufferSize, int32_t* sampleRate,
                      const uint8_t* inputMask, const uint8_t* outputMask, bool createBuffers);
    virtual bool Close();
    virtual void* GetSysHandle() { return nullptr; }
    // A null mask selects every channel (bit i mod 8 of byte i / 8 selects channel i).
    virtual bool CreateBuffers(int32_t bufferSize, const uint8_t* inputMask, const uint8_t* outputMask);
    virtual bool DisposeBuffers();
    bool InitDriver();
    bool ExitDriver();
    bool Start();
    bool Stop();

    bool GetChannels(int32_t* inputs, int32_t* outputs);
    bool GetLatencies(int32_t* input, int32_t* output);
    bool GetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity);
    bool CanSampleRate(double rate);
    bool GetSampleRate(double* rate);
    bool SetSampleRate(double rate);
    bool GetClockSources(AsioClockSource* clocks, int32_t* count);
    bool SetClockSource(int32_t reference);
    bool GetSamplePosition(int64_t* position, int64_t* systemTimeNs);
    bool GetChannelInfo(AsioChannelInfo* info);
    bool OutputReady();
    bool ControlPanel();
    bool Future(int32_t selector, void* parameter);
    bool EnableTimeCodeRead(bool on);
    bool SetInputMonitor(void* parameter);
    bool GetCreatedChannels(int32_t* inputs, int32_t* outputs) const;
    // The driver channel of the index-th created input or output; -1 when there is none.
    int32_t GetChannelNumber(bool isInput, int32_t index) const;
    bool GetCreatedChannelInfo(AsioChannelInfo* info);

    virtual AsioTime* BufferSwitchTimeInfo(AsioTime* time, int32_t bufferIndex, int32_t directProcess);
    virtual void SampleRateDidChange(double rate);
    void ClockSourceChanged() {}
    int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* parameter);
    static int32_t IsSelectorSupported(int32_t selector);
    static int32_t EngineVersion() { return 2; }
    virtual int32_t ResetRequest() { return 1; }
    virtual int32_t BufferSizeChange(int32_t) { return 0; }
    virtual int32_t ResyncRequest() { return 0; }
    int32_t LatenciesChanged();
    int32_t SupportsTimeInfo() const { return supportsTimeInfo_; }
    int32_t SupportsTimeCode() const { return supportsTimeCode_; }
    static int32_t SupportsInputMonitor() { return 0; }
    static int32_t Overload() { return 0; }

    // The driver records: built once; with `detect` each driver's properties are read and a
    // driver that fails is left out. Answers the number of records.
    int32_t LoadDriverList(bool detect);
    bool DetectDriverProperties(AsioDriverInfo* info);
    const std::vector<std::unique_ptr<AsioDriverInfo>>& DriverInfos() const { return infos_; }
    AsioDriverInfo* FindDriverInfo(const std::string& name);

    // The application's answers, set from its settings before each Open.
    void SetOutputReady(bool on) { outputReady_ = on; }
    void SetSupportsTimeInfo(int32_t on) { supportsTimeInfo_ = on; }
    void SetSupportsTimeCode(int32_t on) { supportsTimeCode_ = on; }

    static CAsioHost* CurrentHost() { return current_.load(std::memory_order_acquire); }

    CAsioDriver& Driver() { return driver_; }
    bool BuffersCreated() const { return buffersCreated_; }
    int32_t Inputs() const { return inputs_; }
    int32_t Outputs() const { return outputs_; }
    int32_t BlockSize() const { return blockSize_; }
    double SampleRate() const { return sampleRate_; }
    double BlockDuration() const { return blockDuration_; }
    double BlockTime() const { return blockTime_; }
    int32_t InputLatency() const { return inputLatency_; }
    int32_t OutputLatency() const { return outputLatency_; }
    bool UsesOutputReady() const { return outputReady_; }
    int32_t CreatedInputs() const { return createdInputs_; }
    int32_t CreatedOutputs() const { return createdOutputs_; }
    const AsioBufferInfo& BufferRecord(int index) const { return bufferInfos_[static_cast<size_t>(index)]; }
    const AsioChannelInfo& ChannelRecord(int index) const
    {
        return channelInfos_[static_cast<size_t>(index)];
    }

protected:
    platform::SettingsStore* Profile() const { return profile_; }
    bool ForcesPreferred(const std::string& driverName) const;
    void RecomputeBlockDuration();

    static const AsioCallbacks kCallbacks;

private:
    bool OpenDriver(const char* driverName, int32_t* bufferSize, int32_t* sampleRate,
                    const uint8_t* inputMask, const uint8_t* outputMask, bool createBuffers);
    bool LoadByName(const char* driverName);

    static void OnBufferSwitch(int32_t bufferIndex, int32_t directProcess);
    static void OnSampleRateDidChange(double rate);
    static int32_t OnAsioMessage(int32_t selector, int32_t value, void* message, double* parameter);
    static AsioTime* OnBufferSwitchTimeInfo(AsioTime* time, int32_t bufferIndex, int32_t directProcess);

    static std::atomic<CAsioHost*> current_;

    platform::SettingsStore* profile_;
    CAsioDriver driver_;
    bool buffersCreated_ = false;
    std::vector<std::unique_ptr<AsioDriverInfo>> infos_;
    int32_t inputs_ = 0;
    int32_t outputs_ = 0;
    int32_t minimumSize_ = 0;
    int32_t maximumSize_ = 0;
    int32_t preferredSize_ = 0;
    int32_t granularity_ = 0;
    int32_t blockSize_ = 0;
    double sampleRate_ = 0;
    double blockDuration_ = 0;
    bool outputReady_ = false;
    int32_t inputLatency_ = 0;
    int32_t outputLatency_ = 0;
    int32_t createdInputs_ = 0;
    int32_t createdOutputs_ = 0;
    std::array<AsioBufferInfo, 2 * kMaxChannels> bufferInfos_{};
    std::array<AsioChannelInfo, 2 * kMaxChannels> channelInfos_{};
    double blockTime_ = 0;
    double previousBlockTime_ = 0;
    int32_t supportsTimeInfo_ = 1;
    int32_t supportsTimeCode_ = 1;
};
