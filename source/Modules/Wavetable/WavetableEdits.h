// The editor's actions on a wavetable: processes of the current frame (0..9) or of every frame
// (100..126), morphs (200..204), removals and insertions (300..306, 700..705, 1000, 1008, 1009),
// sorts (400..407) and nudges (1001, 1002).
//
// An action works on a copy of the table and then writes back only what changed: every stored
// sample is finite and within -1..1, changed frames lose their interpolated mark and rebuild their
// pyramid, and the version moves once. Removals never leave fewer than one frame, insertions never
// more than 256. Message thread, under the processor's lock.
#pragma once

#include <cstdint>
#include <random>

class WavetableFrames;

namespace wtedit {

// The grid value of the grid actions: round(value), at least 1; NaN and infinities give 1.
int gridOf(double value);

}  // namespace wtedit

// Whether `action` is one of the ids applyWavetableEdit carries out.
bool isWavetableEditAction(int32_t action);

// Carries out `action` on `table`. value is the grid size, nudge amount or frame count change of
// the action; selection is null or 256 bytes, one per frame (non-zero = selected); current is the
// frame the table position points at; random shuffles (406). Answers whether the table changed
// (unknown ids, values that are not numbers and actions with nothing to do change nothing).
bool applyWavetableEdit(WavetableFrames& table, int32_t action, double value, const uint8_t* selection,
                        int current, std::mt19937& random);

// Every frame of `table` takes the magnitudes (phases false) or the phases (true) of the harmonics
// of the same frame of `source` (its last frame for frames past its count), keeping its own other
// half.
bool transferSpectrum(WavetableFrames& table, const WavetableFrames& source, bool phases);
// Every frame's harmonic magnitudes less those of the same frame of `source` (not below 0).
bool subtractSpectrum(WavetableFrames& table, const WavetableFrames& source);
