// Small helpers of the note handling tests: note events and plain parameter values.
#pragma once

#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/VellModule.h"

#include "sdk/vst3/ivstevents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace notetest {

inline vst3::Event noteOn(int16_t pitch, float velocity = 0.8f, int32_t noteId = -1, int16_t channel = 0)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = vst3::Event::kNoteOnEvent;
    e.noteOn = {channel, pitch, 0.0f, velocity, 0, noteId};
    return e;
}

inline vst3::Event noteOff(int16_t pitch, int32_t noteId = -1, int16_t channel = 0, float velocity = 0.5f)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = vst3::Event::kNoteOffEvent;
    e.noteOff = {channel, pitch, velocity, noteId, 0.0f};
    return e;
}

// Sets a module parameter to the normalised value whose plain value is `plain`.
inline void setPlain(VellModule& module, int32_t index, double plain)
{
    const ModuleParam& p = module.param(index);
    for (int32_t i = 0; i <= 1000; ++i) {
        const double n = i / 1000.0;
        if (std::fabs(mapNormalizedToPlain(n, p.spec) - plain) < 1e-9) {
            module.setParamNormalized(index, n, 0);
            return;
        }
    }
    FAIL() << "no normalised value gives " << plain;
}

}  // namespace notetest
