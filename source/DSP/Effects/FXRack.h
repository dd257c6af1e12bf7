// An ordered chain of effects processing one stereo stream: the main rack (0) and the racks of
// FX bus 1 and bus 2.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/VellRandom.h"

#include <cstdint>
#include <vector>

class FXRack : public VellModule, public VellRandom
{
public:
    static constexpr int32_t kMaxEntries = 32;

    explicit FXRack(int32_t rackNumber);

    // Every effect cleared and back to its defaults (unless locked and not forced).
    void reset(uint8_t writer);

    void setSampleRate(double rate) { sampleRate_ = rate; }
    double sampleRate() const { return sampleRate_; }
    void setOffline(bool offline) { offline_ = offline; }
    bool offline() const { return offline_; }
    void setTuningReference(double hz) { tuningReference_ = hz; }
    int32_t latency() const { return latency_; }
    // The latency its effects add, in samples; the processor aligns the other paths to it.
    void setLatency(int32_t samples) { latency_ = samples > 0 ? samples : 0; }
    int32_t entryCount() const { return 0; }

    // Appends the meter data of each entry, in rack order.
    void getMeterDataPointers(std::vector<const void*>& out) const;

private:
    double sampleRate_ = 44100.0;
    double tuningReference_ = 440.0;
    int32_t latency_ = 0;
    bool offline_ = false;
};
