// An engine LFO on its own module, stepped one sample at a time at 48 kHz; settings reach it as
// the processor hands them over (the changed mask).
#pragma once

#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"

#include <cstdint>

namespace testsupport {

struct SteppedLFO
{
    SteppedLFO() { transport.sampleRate = 48000.0; }
    void set(int32_t index, double value)
    {
        module.setParamNormalized(index, value, 0);
        lfo.live().changedMask |= uint64_t{1} << index;
    }
    // Binds the settings made so far and starts the cycle.
    void start()
    {
        lfo.bind(&module);
        lfo.retrigger();
    }
    float step()
    {
        lfo.process(1, transport);
        transport.sampleCounter += 1.0;
        return lfo.output(0);
    }

    LFOState module{0};
    LFO lfo;
    TransportState transport;
};

}  // namespace testsupport
