#pragma once

#include <array>
#include <chrono>
#include <cstdint>

// Time spent in the process call: a smoothed share of real time and the last 256 block timings.
// The editor reads them through the processor's shared data.
struct ProcessLoad
{
    struct Entry
    {
        int32_t blockLength = 0;
        int32_t microseconds = 0;
    };

    double load = 0.0;
    std::array<Entry, 256> history{};
    int32_t writeIndex = 0;

    // Accounts one block of `blockLength` samples at `sampleRate` that took `microseconds`.
    void record(int32_t blockLength, double sampleRate, int64_t microseconds);
};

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
