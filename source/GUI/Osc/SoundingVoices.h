#pragma once

#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"

// Whether the engine reports at least one sounding voice: live positions are shown only then.
inline bool voicesSounding(const NorvaDSPSharedData* shared)
{
    return shared && shared->status && shared->status->activeVoices > 0;
}
