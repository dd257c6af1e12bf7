#pragma once

// The engine's adapters of the wave devices. The input drives the engine: every block it reads
// runs one engine block at once on its device thread. The output takes the engine's output as
// 16-bit stereo into about a second of buffers and queues them to its device.

#include "host/audio/EngineOutput.h"
#include "host/audio/wave/WaveDevice.h"
#include "host/binding/engine/SampleBuffer.h"

#include <array>
#include <atomic>
#include <vector>

class CWorkThread;

class CSpecWaveInDevice : public CWaveInDevice
{
public:
    ~CSpecWaveInDevice() override { CWaveInDevice::Close(); }

    void SetWorker(CWorkThread* worker) { worker_ = worker; }
    CWorkThread* Worker() const { return worker_; }
    const CSampleBuffer& EngineInput() const { return engineInput_; }

protected:
    void OnData(const int16_t* samples, int frames, uint32_t timeStamp) override;

private:
    CWorkThread* worker_ = nullptr;
    int previousFrames_ = -1;
    CSampleBuffer engineInput_;
};

class CSpecWaveOutDevice : public CWaveOutDevice, public IEngineOutput
{
public:
    static constexpr int kMaxBuffers = 1024;

    ~CSpecWaveOutDevice() override;

    bool Close() override;
    // About one second of buffers of `frames` frames each (at most kMaxBuffers); 0 frees them.
    bool AllocateBuffers(int frames);
    // One engine block: missing channels play silence; frames beyond the free buffers are dropped.
    void WriteOutput(int channels, float* const* samples, int frames) override;
    bool TakesOutput() const override { return IsOpen(); }
    int OutputChannelCount() const override { return 2; }

    int BufferCount() const { return count_; }
    int FramesPerBuffer() const { return frames_; }
    int Pending() const { return pending_.load(std::memory_order_acquire); }
    bool IsBusy(int index) const;

protected:
    void OnDone(int index) override;

private:
    int FirstFreeBuffer() const;

    int count_ = 0;
    int frames_ = 0;
    std::vector<std::vector<int16_t>> buffers_;
    std::array<std::atomic<uint64_t>, kMaxBuffers / 64> busy_{};
    std::atomic<int> pending_{0};
};
