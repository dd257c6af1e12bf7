// The transfer curves of the distortion effect, applied in place to a buffer at the oversampled
// rate. The editor's display draws the same curves through this function.
#pragma once

#include <cstdint>

class VellDist;

// The drive glides towards `drive` (0..1) by 1/91 per sample from `driveState`, which keeps the
// glide between calls. Modes 11 and 12 read the effect's shaper tables; modes 8 (Downsample) and
// 16 (Overdrive) and modes outside 0..17 leave the buffer and the drive state as they are.
void applyDistortionShape(const VellDist& effect, float* buffer, int32_t mode, float drive, int32_t count,
                          float& driveState);
