// The minimum-phase impulse with the same magnitude spectrum, by the real cepstrum: the log power
// spectrum is folded onto positive quefrencies and exponentiated back. The energy moves to the
// start of the impulse; the length stays. Allocates (not for the audio thread).
#pragma once

#include <cstdint>

// In place on p[0..length); lengths below 3 stay as they are.
void makeMinimumPhase(float* p, int32_t length);
