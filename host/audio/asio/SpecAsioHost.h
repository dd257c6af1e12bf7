#pragma once

#include "host/audio/EngineOutput.h"
#include "host/audio/asio/AsioHost.h"
#include "host/binding/engine/SampleBuffer.h"

#include <memory>

class CWorkThread;

// The host's driver bound to the engine: each buffer switch converts the driver's inputs to
// float and hands the block to the engine worker; the application's output routing gives the
// engine's outputs back through SetOutputBuffers, which writes them into the driver's buffers.
class CSpecAsioHost : public CAsioHost, public IEngineOutput
{
public:
    static constexpr uint32_t kResetCommand = 32834;
    static constexpr uint32_t kRestartEngineCommand = 32792;
    static constexpr int kResetIntervalMs = 100;

    CSpecAsioHost(IAsioDriverRegistry& registry, platform::SettingsStore* profile);
    ~CSpecAsioHost() override;

    bool CreateBuffers(int32_t bufferSize, const uint8_t* inputMask, const uint8_t* outputMask) override;
    bool DisposeBuffers() override;
    AsioTime* BufferSwitchTimeInfo(AsioTime* time, int32_t bufferIndex, int32_t directProcess) override;
    int32_t ResetRequest() override;
    int32_t BufferSizeChange(int32_t newSize) override;
    int32_t ResyncRequest() override;

    bool AllocateBuffers(int32_t inputs, int32_t outputs, int32_t blockSize);
    void FreeBuffers();
    void ClearOutputBuffers();
    // The engine's output channels of this block (null entries leave their output alone).
    void SetOutputBuffers(int32_t count, float* const* outputs);
    // The engine's output routing: the created output channels take the block.
    bool TakesOutput() const override { return BuffersCreated(); }
    int OutputChannelCount() const override { return CreatedOutputs(); }
    void WriteOutput(int channels, float* const* samples, int) override
    {
        SetOutputBuffers(channels, samples);
    }
    void ConvertOutputs();

    void SetWorker(CWorkThread* worker) { worker_ = worker; }
    CWorkThread* Worker() const { return worker_; }
    int32_t AllocatedBlockSize() const { return allocatedBlockSize_; }
    int32_t EngineInputs() const { return engineInputs_; }
    int32_t EngineOutputs() const { return engineOutputs_; }
    const CSampleBuffer& InputBuffers() const { return inputBuffers_; }
    float* OutputPointer(int index) const { return outputPointers_[static_cast<size_t>(index)]; }

private:
    CWorkThread* worker_ = nullptr;
    int32_t allocatedBlockSize_ = 0;
    int32_t engineInputs_ = 0;
    int32_t engineOutputs_ = 0;
    CSampleBuffer inputBuffers_;
    std::unique_ptr<float*[]> outputPointers_;
    int32_t bufferIndex_ = 0;
};
