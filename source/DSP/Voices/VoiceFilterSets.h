#pragma once
// The voices' copies of the voice filter modules' pole-zero sets.

#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"

// Gives filter `index` (0 or 1) of every voice the four pole-zero sets of voice filter module
// `index`; each voice's audio thread takes them at its next block. Under the processing lock.
inline void copyPZSetsToVoices(NorvaDSP& dsp, int32_t index)
{
    const VellFilter& module = dsp.voiceFilter(index);
    for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
        if (VellFilter* filter = dsp.voice(v).filter(index))
            for (int32_t set = 0; set < VellFilterPZData::kNumSets; ++set)
                filter->setPZData(set, module.pzSet(set));
}
