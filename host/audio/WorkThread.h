#pragma once

#include "host/audio/threads/BackgroundThread.h"

#include <atomic>
#include <cstdint>

class IAudioBlockEngine;

// The settings the worker starts with: the audio thread level ("PriorityAudio", 0 to 6) and
// whether it joins the multimedia class scheduler ("PriorityMMCSS").
struct SWorkerSettings
{
    int priorityAudio = 5;
    bool useMmcss = true;
};

// The engine worker: runs one audio block at a time, on its own raised-priority thread
// (ProcessAsync) or on the caller's (ProcessDirect). A block offered while one is in flight is
// refused. A fault inside the engine is saved, posted to the main window as "CSEHandler" and
// leaves the worker busy for good, so that every later block is refused.
class CWorkThread : public CBackgroundThread
{
public:
    // A null engine means the application's engine.
    explicit CWorkThread(IAudioBlockEngine* engine, SWorkerSettings settings = {});
    ~CWorkThread() override;

    bool IsBusy() const { return busy_.load(std::memory_order_acquire) != 0; }
    // Takes the block slot; false while a block is in flight (or after a fault).
    bool TryClaim();
    bool ProcessAsync(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp);
    bool ProcessDirect(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp);

    bool DoWork() override;
    int Run() override;

private:
    void StoreBlock(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp);

    IAudioBlockEngine* engine_;
    SWorkerSettings settings_;
    float** inputs_ = nullptr;
    int32_t frames_ = 0;
    int32_t channels_ = 0;
    int32_t timeStamp_ = 0;
    std::atomic<int32_t> busy_{0};
};
