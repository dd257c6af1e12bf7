// The counter that sets a page benchmark's time against the 16.7 ms of a 60 Hz frame.
#pragma once

#include <benchmark/benchmark.h>

inline void frameShare(benchmark::State& state)
{
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
