#pragma once

// The application's audio half: the block path between the audio devices and the engine. It owns
// the scratch buffer, times the audio callbacks for the processing-load display, runs the
// engine's block and routes its outputs through the output map to the open output device (none:
// the routing alone), and, as the block clock's target, drives the engine worker while no audio
// input gives the timing.

#include "host/audio/AudioBlockEngine.h"
#include "host/binding/engine/SampleBuffer.h"
#include "host/midi/clocks/HRClock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CSpecPlugInHost;
class CWorkThread;
class IEngineOutput;

class CLumohostAudio : public IAudioBlockEngine, public IClockTickTarget
{
public:
    static constexpr int kMaxOutputs = 256;
    static constexpr int kScratchChannels = 4;
    static constexpr int kScratchFrames = 48000;

    explicit CLumohostAudio(CSpecPlugInHost& engine);
    ~CLumohostAudio() override;
    CLumohostAudio(const CLumohostAudio&) = delete;
    CLumohostAudio& operator=(const CLumohostAudio&) = delete;

    // Set off the audio thread, while no block runs.
    void SetWorker(CWorkThread* worker) { worker_ = worker; }
    void SetOutput(IEngineOutput* output) { output_.store(output, std::memory_order_release); }
    IEngineOutput* Output() const { return output_.load(std::memory_order_acquire); }
    // The block the clock offers and the clock time the engine started at (microseconds).
    void SetClockBlock(int frames, double startTime);

    // Grows the map to the open output's channel count with identity entries and publishes it to
    // the audio thread; entry i names the device output engine output i goes to.
    void PublishOutputMap(std::vector<uint32_t>& map);
    // The open output's channel count (2 without one), at most kMaxOutputs.
    int DeviceOutputCount() const;

    // Timing of the audio callbacks; nested callbacks count once.
    void EnterAudioCallback();
    void LeaveAudioCallback();
    // The share of the time spent in callbacks since the last call, in percent.
    float GetCpuLoad();
    // Routes one processed block to the open output and ends the callback's timing.
    void WriteOutputs(float* const* buffers, int count, int frames);
    // 1 on the user-interface thread, 2 on an audio thread, 0 elsewhere.
    static int GetProcessLevel();
    // The largest output peak since the last call, which resets it.
    double TakeOutputPeak();

    // IAudioBlockEngine: the engine's block, then the output routing.
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp) override;
    // IClockTickTarget: one block of silent input handed to the worker.
    void OnClockTick(int intervals) override;

    // Channel 0 is silence, 1 the surplus input, 2 and 3 the clock's inputs.
    CSampleBuffer& Scratch() { return scratch_; }
    // The device output each engine output went to in the last block (null: none).
    float* RoutedOutput(int device) const;

private:
    CSpecPlugInHost& engine_;
    CWorkThread* worker_ = nullptr;
    std::atomic<IEngineOutput*> output_{nullptr};
    CSampleBuffer scratch_;
    int clockFrames_ = 0;
    double startTime_ = 0;
    std::atomic<double> busyTotal_{0};
    std::atomic<double> idleTotal_{0};
    double lastLeave_ = 0;
    double lastEnter_ = 0;
    std::atomic<int> callbackNesting_{0};
    std::array<std::atomic<int32_t>, kMaxOutputs> outputRoute_{};
    std::array<float*, kMaxOutputs> outputPointers_{};
    std::array<float*, 2> clockInputs_{};
    int lastDeviceOutputs_ = 0;
};
