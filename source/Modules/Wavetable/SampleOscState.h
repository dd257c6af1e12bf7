// The sample type state of a main slot ("SampleOsc"): two warp stages over the slot's current
// sample, the editor's view of where the display voice plays in it, and the slot's sample
// descriptor inside its own JSON object.
#pragma once

#include "source/Modules/Wavetable/SampleTypeState.h"

#include <cstdint>

namespace vst3 {
class ParameterContainer;
}

class SampleOscState : public SampleTypeState
{
public:
    enum Param : int32_t
    {
        kParamWarp = 0,
        kParamWarpVar,
        kParamWarpMenu,
        kParamWarp2,
        kParamWarpVar2,
        kParamWarpMenu2,
        kNumParams
    };

    SampleOscState(int32_t slot, SampleDescriptorOwner* owner);

    // The controller's parameters of main oscillator `instance` (0..2), in the order mode,
    // amount, variation for each warp stage.
    static void createParams(int32_t instance, vst3::ParameterContainer* container);
};
