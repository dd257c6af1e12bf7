// A stand-in MTS-ESP master for tests: every note tuned a fixed number of semitones away from
// equal temperament (A4 = 440 Hz). Registered for its lifetime.
#pragma once

#include "platform/MtsEsp.h"

#include <cmath>

class FakeMtsMaster : public MtsEspMaster
{
public:
    explicit FakeMtsMaster(double semitones) : semitones_(semitones) { registerMtsEspMaster(this); }
    ~FakeMtsMaster() override { registerMtsEspMaster(nullptr); }
    FakeMtsMaster(const FakeMtsMaster&) = delete;
    FakeMtsMaster& operator=(const FakeMtsMaster&) = delete;

    double noteFrequency(int32_t note, int32_t) const override
    {
        return 440.0 * std::exp2((note - 69 + semitones_) / 12.0);
    }
    bool shouldFilterNote(int32_t, int32_t) const override { return false; }
    int32_t mapSize() const override { return 12; }
    int32_t mapStartKey() const override { return 60; }
    double periodRatio() const override { return 2.0; }
    const char* scaleName() const override { return "fake"; }

private:
    double semitones_;
};
