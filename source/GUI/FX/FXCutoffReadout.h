#pragma once

#include "source/Controller/INorvaController.h"

#include <cstdint>
#include <string>

class NorvaModuleSubController;

// The filter frequency of an effect page's Freq knob in whole hertz, for its value tooltip: the
// modulated Freq as a pitch (plus the processor's key-track offset while key tracking is on) at
// the global tuning reference. Nothing is appended for another parameter, or while the knob is
// neither key-tracked nor the destination of a live modulation.
void appendFXCutoffReadout(NorvaModuleSubController* page, std::string& text, vst3::ParamID id,
                           int32_t freqTag, int32_t keyTrackTag);

// The global tuning reference in Hz (0 without the parameter).
double globalTuningReference(INorvaController* controller);

// The read-out's frequency of a pitch 0..1.06875 (higher pitches read as the top) for the tuning
// reference t: int(exp(pitch * 7.3936 - 3.9856) * t + 0.5).
int64_t fxCutoffReadoutHz(double pitch, double tuningReference);
