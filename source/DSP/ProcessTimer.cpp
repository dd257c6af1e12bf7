/*
 * Keeps one call record per thread; when a timer is destroyed, it logs the elapsed time and clears
 * the record of the destroying thread.
 */
#include "source/DSP/ProcessTimer.h"

ProcessCallRecord& currentProcessCall()
{
    thread_local ProcessCallRecord record;
    return record;
}

ProcessTimer::~ProcessTimer()
{
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    // Integer division drops the remainder: 1,999 ns count as 1 microsecond.
    load_.record(blockLength_, sampleRate_, nanoseconds / 1000);
    ProcessCallRecord& call = currentProcessCall();
    call.processData = nullptr;
    call.inProcess = false;
}
