#pragma once

#include <cstdint>

// The two time sources of the microsecond time base: a millisecond count and a fine counter
// with its frequency. The system's come from CLOCK_MONOTONIC; tests give their own.
class IClockSources
{
public:
    virtual ~IClockSources() = default;
    virtual uint64_t MillisecondTime() = 0;
    // False when there is no fine counter.
    virtual bool CounterFrequency(int64_t& countsPerSecond) = 0;
    virtual int64_t Counter() = 0;
};

IClockSources& SystemClockSources();
