// The last MIDI processor: transposes note-ons and snaps them to a key and scale.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/Realtime/PointerSwapArray.h"

#include <array>
#include <atomic>
#include <cstdint>

class PitchQuantizer : public VellModule, public MidiProcessor
{
public:
    PitchQuantizer(TransportState* transport, EventPool* pool);

    // Parameters to defaults; unless locked and not forced, no snapping; learning off and the
    // learned notes cleared.
    void resetToDefaults(uint8_t writer) override;
    // Key below 0: every code 0 (nothing snapped); else code i for pitch class key + i.
    void setScale(int32_t key, const std::array<int32_t, 12>& codes);

    std::array<int32_t, 12> pitchClassCodes{};
    int32_t transpose = 0;
    std::atomic<bool> learning{false};
    PointerSwapArray<bool, 128> learnNotes;
};
