// The recorder configuration's levels: live linear gains shown as whole decibels on knobs, and
// the knobs' decibels turned back into the gains stored as "%f" text.
#pragma once

#include <string>

// 20 log10(gain) clamped to [-60, maximum], rounded to a whole number; -60 for a gain of 0 or below.
int GainToKnobDb(double gain, int maximumDb);
// Below -59 dB silence (0), else 10^(dB / 20).
double KnobDbToGain(int db);
// The stored text of a gain ("%f").
std::string GainText(double gain);
