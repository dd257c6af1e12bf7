#pragma once

// The engine's adapters of the mmap devices. Each captured segment runs one engine block at once
// on the input's device thread; the output takes the engine's blocks into a ring of six
// segments and moves one into the PCM's ring per wake-up (silence when the engine fell behind).

#include "host/audio/EngineOutput.h"
#include "host/audio/wave/DSoundDevice.h"
#include "host/binding/engine/SampleBuffer.h"

#include <atomic>
#include <vector>

class CWorkThread;

class CSpecDSoundInDevice : public CDSoundInDevice
{
public:
    ~CSpecDSoundInDevice() override { CWaveDevice::Close(); }
    void SetWorker(CWorkThread* worker) { worker_ = worker; }

protected:
    bool OnOpened() override;
    void OnSegment() override;

private:
    CWorkThread* worker_ = nullptr;
    std::vector<int16_t> staging_;
    CSampleBuffer engineInput_;
    uint64_t segments_ = 0;
};

class CSpecDSoundOutDevice : public CDSoundOutDevice, public IEngineOutput
{
public:
    static constexpr int kSlots = 6;

    ~CSpecDSoundOutDevice() override { CWaveDevice::Close(); }
    // One engine block while the output runs and a slot is free: missing channels play silence,
    // frames beyond one segment are dropped and a shorter block is padded with silence.
    void WriteOutput(int channels, float* const* samples, int frames) override;
    bool TakesOutput() const override { return IsOpen(); }
    int OutputChannelCount() const override { return 2; }
    int Filled() const { return filled_.load(std::memory_order_acquire); }

protected:
    bool OnOpened() override;
    void OnSegment() override;

private:
    std::vector<int16_t> ring_;  // kSlots segments
    int samplesPerSlot_ = 0;
    int readSlot_ = 0;   // the device thread's
    int writeSlot_ = 0;  // the writer's
    std::atomic<int> filled_{0};
};
