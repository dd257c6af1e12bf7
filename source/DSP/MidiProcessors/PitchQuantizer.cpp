#include "source/DSP/MidiProcessors/PitchQuantizer.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>

PitchQuantizer::PitchQuantizer(TransportState* transport, EventPool* pool)
    : VellModule(pitchQuantizerParamSpecs().data(), &PitchQuantizerParamNames,
                 static_cast<int32_t>(pitchQuantizerParamSpecs().size()), "PitchQuantizer", 0),
      MidiProcessor(transport, pool)
{}

void PitchQuantizer::setScale(int32_t key, const std::array<int32_t, 12>& codes)
{
    if (key < 0) {
        pitchClassCodes.fill(0);
        return;
    }
    for (int32_t i = 0; i < 12; ++i)
        pitchClassCodes[static_cast<size_t>((key + i) % 12)] = codes[static_cast<size_t>(i)];
}

void PitchQuantizer::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    if (owner == 0 || writer != 0)
        pitchClassCodes.fill(0);
    learning.store(false);
    bool* notes = learnNotes.beginWrite();
    std::fill(notes, notes + learnNotes.size(), false);
}
