// The type states of an oscillator slot that this engine builds: the wavetable state of the main
// slots, the noise slot's and the sub slot's states.
#pragma once

#include "source/Core/State/VellModule.h"

#include <cstdint>

class WTOscState : public VellModule
{
public:
    explicit WTOscState(int32_t slot);

    int16_t frameCount = 1;
};

class NoiseOscState : public VellModule
{
public:
    explicit NoiseOscState(int32_t slot);

    // Set in the effect variant, whose noise slot plays the audio input.
    bool effectVariant = false;
    // Set while the slot reads the audio input (the process call tests it).
    bool usesInput = false;
};

class SubOscState : public VellModule
{
public:
    explicit SubOscState(int32_t slot);
};
