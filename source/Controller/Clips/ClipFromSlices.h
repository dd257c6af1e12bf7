// A clip made from the slices of a sample: one note per slice on consecutive keys.
#pragma once

#include <cstdint>
#include <vector>

class ControllerMidiClip;

// Replaces `target` (and the processor's copy of it) with one note per slice position (fractions
// 0..1 of the sample, ascending), keys from `firstNote` up to 127 at most, each note lasting until
// the next slice (the last until the end), all scaled to `lengthBeats`; the region is 0 to the
// length and the view shows the notes. With `keepAutomation` the target's lanes stay.
void buildClipFromSlices(ControllerMidiClip& target, const std::vector<double>& slices, double lengthBeats,
                         int32_t firstNote, bool keepAutomation);

// The clip length for a sample of `seconds` at `tempo`: its beats held to 1..256 and rounded to
// the nearest power of two in the logarithm (6 beats give 8, 5 give 4).
double sliceClipLengthBeats(double seconds, double tempo);
