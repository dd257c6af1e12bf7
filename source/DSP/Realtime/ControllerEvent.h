#pragma once

#include "source/Core/Math/Midi7Bit.h"

#include "sdk/vst3/ivstevents.h"

#include <cstdint>

// The program's own event type: a controller change carried in the legacy controller layout
// (controller number, channel, 7-bit value, high 7 bits of a pitch bend).
inline constexpr uint16_t kControllerChangeEvent = 0xFFFF;
inline constexpr uint16_t kControllerPressure = 128;
inline constexpr uint16_t kControllerPitchBend = 129;

// Flags of events made inside the plug-in: every such event, and those still to be copied to the
// host's MIDI output.
inline constexpr uint16_t kEventFlagMadeInside = 0x4000;
inline constexpr uint16_t kEventFlagToMidiOutput = 0x8000;

// A controller change as a MIDI processor emits it: flags 0xC000 plus `flagByte`, bus 0, channel 0.
vst3::Event makeControllerEvent(uint16_t controller, double value, int32_t sampleOffset, double ppqPosition,
                                uint8_t flagByte);
