// The host parameters that stand for MIDI controllers: 500,000,000 + channel × 1,000,000 +
// controller (0 to 127 control changes, 128 channel pressure, 129 pitch bend), plus the channel-less
// modulation wheel and pitch bend. Each point of such a parameter becomes a controller change.
#pragma once

#include "sdk/vst3/ivstevents.h"
#include "source/Parameters/ParamIds.h"

#include <cstdint>

struct ControllerAddress
{
    int32_t channel = 0;
    int32_t controller = 0;
};

// The channel and controller a host parameter id stands for; false for other ids.
bool controllerOfParam(ParamID id, ControllerAddress& address);

// Whether a controller is converted without asking MIDI learn first: 0, 1, 64, 123 and the
// non-CC controllers always; the MPE controllers while MPE is on; the RPN controllers while the
// MPE configuration's top byte is set.
bool convertsWithoutLearnCheck(const ControllerAddress& address, bool mpeEnabled, int32_t mpeConfig);

// The controller change of one parameter point (value 0..1) at a sample offset (negative ones
// become 0): pitch bend as 14 bits over the two value bytes (0.5 is 8,192, 1.0 is 16,383), other
// controllers as 7 bits.
vst3::Event controllerChangeFromPoint(const ControllerAddress& address, int32_t sampleOffset, double value);
