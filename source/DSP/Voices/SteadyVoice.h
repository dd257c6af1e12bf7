// What a voice's full render found about it when it was settled on the usual routing: its one
// playing slot holds a wavetable oscillator whose level and pan have settled at the voice's gain.
// While the gain stays, the slots stay as they were and no change reaches what the output stage
// reads, the render takes that slot's sub-samples from the oscillator (read ahead when it plays
// steadily) and scales them by its level and pan without the full walk. Every full walk of the
// voice writes the record again; a voice start, a retrigger of a slot or a slot's kind change
// forget it.
#pragma once

#include <cstdint>

class WTOsc;

struct SteadyVoice
{
    WTOsc* oscillator = nullptr;  // none: not steady
    int32_t slot = 0;
    uint32_t enabled = 0;  // the enabled slots it was found among
    uint32_t gainBits = 0;

    void forget() { oscillator = nullptr; }
};
