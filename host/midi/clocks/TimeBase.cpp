/*
 * Builds one microsecond time from a coarse millisecond reading and a fine counter. The
 * constructor measures the offset between the two; GetTime then takes the counter less that
 * offset, compares it with the millisecond time and moves the offset when they disagree. Callers
 * share the offset and the last answer as relaxed atomics, and a final compare-and-exchange keeps
 * the answers in order.
 */
#include "host/midi/clocks/TimeBase.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

class MonotonicSources final : public IClockSources
{
public:
    uint64_t MillisecondTime() override { return static_cast<uint64_t>(nanoseconds() / 1000000); }
    bool CounterFrequency(int64_t& countsPerSecond) override
    {
        countsPerSecond = 1000000000;
        return true;
    }
    int64_t Counter() override { return nanoseconds(); }

private:
    static int64_t nanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
};

}  // namespace

IClockSources& SystemClockSources()
{
    static MonotonicSources sources;
    return sources;
}

CHRTimeBase::CHRTimeBase(IClockSources& sources) : sources_(sources)
{
    int64_t frequency = 0;
    if (sources_.CounterFrequency(frequency) && frequency > 0) {
        usesCounter_ = true;
        frequency_ = frequency;
        microsecondsPerCount_ = 1000000.0 / static_cast<double>(frequency);
        Calibrate();
    }
}

void CHRTimeBase::Calibrate()
{
    // Sit on a millisecond edge, then take the counter against it.
    const uint64_t start = sources_.MillisecondTime();
    // Spins until the millisecond count changes, so the source has to advance. With an edge at 12
    // ms and a 1 MHz counter at 50000, the offset is 38000, and a later count of 50300 reads as
    // 12300 microseconds.
    uint64_t now = start;
    while (now == start)
        now = sources_.MillisecondTime();
    const double counter = static_cast<double>(sources_.Counter());
    offset_ = std::floor(counter * microsecondsPerCount_) - static_cast<double>(now) * 1000.0;
}

double CHRTimeBase::GetTime()
{
    const double m = static_cast<double>(sources_.MillisecondTime()) * 1000.0;
    double t = m;
    if (usesCounter_) {
        const int64_t counter = sources_.Counter();
        double perCount = microsecondsPerCount_.load(std::memory_order_relaxed);
        double offset = offset_.load(std::memory_order_relaxed);
        const double q = static_cast<double>(counter) * perCount - offset;
        const double d = q - m;
        if (d < -1300.0 || d >= 1300.0) {
            int64_t frequency = 0;
            if (sources_.CounterFrequency(frequency) && frequency > 0 &&
                frequency != frequency_.load(std::memory_order_relaxed)) {
                frequency_ = frequency;
                perCount = 1000000.0 / static_cast<double>(frequency);
                microsecondsPerCount_ = perCount;
                offset = std::floor(static_cast<double>(counter) * perCount) - m + d;
            }
        }
        if (d < 0) {
            offset += d;
            t = m + 0.01;
        } else if (d >= 1300.0) {
            // Leaves the answer 700 to under 1200 microseconds ahead of m: for d = 2000, k is 1000
            // and t is m + 1000. If that falls below the last answer, k shrinks to q - last.
            double k = std::floor((d - 700.0) / 500.0) * 500.0;
            const double last = last_.load(std::memory_order_relaxed);
            if (last > q - k)
                k = std::max(q - last, 0.01);
            offset += k;
            t = q - k;
        } else {
            t = q;
        }
        offset_.store(offset, std::memory_order_relaxed);
    }
    // Strictly increasing across all callers.
    double last = last_.load(std::memory_order_relaxed);
    for (;;) {
        // A failed exchange reloads last, so the answer is worked out again against the value
        // another caller stored.
        const double answer = last >= t ? last + 0.01 : t;
        if (last_.compare_exchange_weak(last, answer, std::memory_order_relaxed))
            return answer;
    }
}
