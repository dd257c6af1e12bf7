#pragma once

// Replaces every sample that is not a finite number (NaN, infinity) with silence; true when the
// buffer held none. Branch-free over the samples, so that it costs about a copy of the block.
bool SilenceNonFinite(float* samples, int count);
