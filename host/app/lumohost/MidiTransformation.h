// The result of the transformations dialog as the plug-in's MIDI filter takes it.
#pragma once

#include <cstdint>

class CSpecMidiFilter;
class CSplinePointArray;

struct MidiTransformation
{
    int channel = -1;  // -1 keeps the incoming channel
    int transposition = 0;
    uint32_t flags = 0;
    uint8_t toggleSet[16] = {};
};

// Channel and transposition are taken only within -1..15 and -48..48; the toggle-set flag follows
// the set; the velocity curve is taken last (its table rebuilt).
void ApplyTransformation(CSpecMidiFilter& filter, const MidiTransformation& result,
                         const CSplinePointArray& curve);
