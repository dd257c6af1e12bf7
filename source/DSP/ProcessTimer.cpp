#include "source/DSP/ProcessTimer.h"

#include <algorithm>

void ProcessLoad::record(int32_t blockLength, double sampleRate, int64_t microseconds)
{
    // An empty block has no real-time share to compare with; it still enters the history.
    if (blockLength > 0 && sampleRate > 0.0) {
        const double share = microseconds * 0.000001 / (blockLength / sampleRate);
        load = 0.1 * share + 0.9 * load;
    }
    history[static_cast<size_t>(writeIndex)] = {
        blockLength, static_cast<int32_t>(std::min<int64_t>(microseconds, INT32_MAX))};
    writeIndex = (writeIndex + 1) % static_cast<int32_t>(history.size());
}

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
    load_.record(blockLength_, sampleRate_, nanoseconds / 1000);
    ProcessCallRecord& call = currentProcessCall();
    call.processData = nullptr;
    call.inProcess = false;
}
