#pragma once

#include "host/midi/clocks/ClockSources.h"

#include <atomic>
#include <cstdint>

// A microsecond time that combines the millisecond count with the fine counter's resolution and
// never runs backwards: a counter that lags the millisecond time is pulled forward, one that runs
// more than 1.3 ms ahead is pulled back in 500-microsecond steps (never below what was already
// answered), and every answer is above the previous one. GetTime never blocks.
class CHRTimeBase
{
public:
    explicit CHRTimeBase(IClockSources& sources);

    double GetTime();

    bool UsesCounter() const { return usesCounter_; }
    // The counter's microsecond offset against the millisecond time.
    double Offset() const { return offset_.load(std::memory_order_relaxed); }

private:
    void Calibrate();

    IClockSources& sources_;
    bool usesCounter_ = false;
    std::atomic<int64_t> frequency_{1};
    std::atomic<double> microsecondsPerCount_{1.0};
    std::atomic<double> offset_{0.0};
    std::atomic<double> last_{0.0};
};
