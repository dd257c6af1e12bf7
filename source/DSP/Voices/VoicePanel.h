// The voice panel module: per-voice variation of pitch, pan, cutoff and timing.
#pragma once

#include "source/Core/State/VellModule.h"

class VoicePanel : public VellModule
{
public:
    VoicePanel();

    int32_t mode = 1;
    int32_t cyclePosition = -1;
    double scale = 1.0;
    double detuneRandomScale = 0.1;
};
