/*
 * Copies a dialog result into the plug-in's MIDI filter. A channel or transposition out of range
 * is skipped, so the filter keeps its former one, while set, flags and curve are written on each
 * call.
 */
#include "host/app/lumohost/MidiTransformation.h"

#include "host/midi/filters/MidiFilter.h"

void ApplyTransformation(CSpecMidiFilter& filter, const MidiTransformation& result,
                         const CSplinePointArray& curve)
{
    if (result.channel >= -1 && result.channel <= 15)
        filter.SetChannel(result.channel < 0 ? CMidiFilterTrans::kKeepChannel
                                             : static_cast<uint8_t>(result.channel));
    if (result.transposition >= -48 && result.transposition <= 48)
        filter.SetTranspose(static_cast<int8_t>(result.transposition));
    filter.SetToggleSet(result.toggleSet);
    // The set's bytes decide the flag, whatever result.flags holds.
    bool toggles = false;
    for (const uint8_t byte : result.toggleSet)
        toggles = toggles || byte != 0;
    filter.SetFlags(toggles ? (result.flags | CMidiFilter::kToggleSetNotEmpty)
                            : (result.flags & ~CMidiFilter::kToggleSetNotEmpty));
    filter.SetVelocityCurve(curve);
}
