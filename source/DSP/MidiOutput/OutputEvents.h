// What every event handed to the host's MIDI output has in common: the plug-in's own flag bits
// cleared, the live rule and the controller events of the output.
#pragma once

#include "sdk/vst3/ivstevents.h"

#include <cstdint>

namespace midiout {

inline constexpr uint16_t kMadeInside = 0x4000;
inline constexpr uint16_t kToMidiOutput = 0x8000;
inline constexpr uint16_t kLive = vst3::Event::kIsLive;
inline constexpr uint8_t kControllerPressure = 128;
inline constexpr uint8_t kControllerPitchBend = 129;
inline constexpr uint8_t kControllerPolyPressure = 131;
inline constexpr float kReleaseVelocity = 64.0f / 127.0f;

// An event made inside the plug-in does not pass on the host's live flag.
inline void applyLiveRule(vst3::Event& e)
{
    if ((e.flags & kMadeInside) != 0 && (e.flags & kLive) != 0)
        e.flags = static_cast<uint16_t>(e.flags & ~kLive);
}

// Adds a copy without the plug-in's own flag bits; false when the list refused it.
bool addToHost(vst3::IEventList* list, const vst3::Event& e);

// An event of a type the output paths do not change: a controller output under the live rule,
// anything else as it is.
inline void passOn(vst3::IEventList* list, vst3::Event& e)
{
    if (e.type == vst3::Event::kLegacyMIDICCOutEvent)
        applyLiveRule(e);
    addToHost(list, e);
}

// A legacy controller output event at `offset` and `position`: `value2` is the second byte.
vst3::Event controllerEvent(int32_t channel, uint8_t controller, int32_t value, int32_t value2,
                            int32_t offset, double position, uint16_t flags);

// A note-off of the output: bus 0, velocity 64/127, tuning 0.
vst3::Event noteOffEvent(int32_t channel, int32_t pitch, int32_t noteId, int32_t offset, double position,
                         uint16_t flags);

}  // namespace midiout
