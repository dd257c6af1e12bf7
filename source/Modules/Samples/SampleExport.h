// Writes an oscillator's loaded sample as a 32-bit float WAV file at the sample's own rate, with
// its slice markers as cue points. The record is read as the caller holds it: the caller keeps it
// alive (and unchanged) until the call returns.
#pragma once

#include <cstddef>
#include <string>

class OscSample;

// Channel 0, and channel 1 when the sample has one, without their guard samples; each marker (a
// fraction 0..1 of the length) becomes a cue point at (int)(frames x marker), markers held to 0..1 and non-numbers left out. False when the
// sample holds no frame or the file cannot be written.
bool writeSampleWav(const std::string& path, const OscSample& sample, const double* sliceMarkers,
                    size_t markerCount);
