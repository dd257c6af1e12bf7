/*
 * Builds a controller change as a zeroed event with fixed bus and channel, so that only the
 * caller's values and the flags vary.
 */
#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cstring>

vst3::Event makeControllerEvent(uint16_t controller, double value, int32_t sampleOffset, double ppqPosition,
                                uint8_t flagByte)
{
    vst3::Event event;
    std::memset(&event, 0, sizeof(event));  // the rest of the union stays zero
    event.busIndex = 0;
    event.sampleOffset = sampleOffset;
    event.ppqPosition = ppqPosition;
    // The two fixed flags give 0xC000 and flagByte fills the low byte: 0x01 makes 0xC001.
    event.flags = static_cast<uint16_t>(kEventFlagMadeInside | kEventFlagToMidiOutput | flagByte);
    event.type = kControllerChangeEvent;
    // Pressure (128) and pitch bend (129) fit the byte; a number above 255 would wrap, 300 to 44.
    event.midiCCOut.controlNumber = static_cast<uint8_t>(controller & 0xFF);
    event.midiCCOut.channel = 0;
    event.midiCCOut.value = static_cast<int8_t>(unitTo7Bit(value));
    event.midiCCOut.value2 = 0;
    return event;
}
