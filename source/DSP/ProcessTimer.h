#pragma once

#include "source/DSP/ProcessLoad.h"

#include <chrono>
#include <cstdint>

// What the current thread's process call is working on; cleared when the call ends.
struct ProcessCallRecord
{
    const void* processData = nullptr;
    bool inProcess = false;
};

ProcessCallRecord& currentProcessCall();

// Covers one process call: on every way out it records the call's duration and clears the
// thread's process-call record.
class ProcessTimer
{
public:
    ProcessTimer(ProcessLoad& load, int32_t blockLength, double sampleRate)
        : load_(load), start_(std::chrono::steady_clock::now()), blockLength_(blockLength),
          sampleRate_(sampleRate)
    {}
    ~ProcessTimer();

    ProcessTimer(const ProcessTimer&) = delete;
    ProcessTimer& operator=(const ProcessTimer&) = delete;

private:
    ProcessLoad& load_;
    std::chrono::steady_clock::time_point start_;
    int32_t blockLength_;
    double sampleRate_;
};
