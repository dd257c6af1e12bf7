#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

// The application's records of its two audio threads: record 0 the engine worker, record 1 the
// audio device's callback thread. Each thread fills its own; the application reads them to
// recognise the audio threads and to apply its priority settings to the active ones.
struct SAudioThreadRecord
{
    std::atomic<pid_t> threadId{0};
    pthread_t handle{};
    void* mmcssHandle = nullptr;
    uint32_t mmcssTaskIndex = 0;
    std::atomic<bool> active{false};
};

constexpr int kWorkerThreadRecord = 0;
constexpr int kDeviceThreadRecord = 1;

SAudioThreadRecord& AudioThreadRecord(int index);

// Fills a record for the calling thread.
void FillAudioThreadRecord(int index, void* mmcssHandle, uint32_t taskIndex, bool active);

// True when the calling thread is one of the recorded audio threads.
bool IsRecordedAudioThread();
