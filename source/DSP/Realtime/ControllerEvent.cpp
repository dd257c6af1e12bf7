#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cstring>

uint8_t unitTo7Bit(double value)
{
    // The small offset absorbs the rounding of midi7BitToUnit's division by 126, so that every
    // 7-bit value survives the way there and back (0.5 + 10/126 would otherwise give 73, not 74).
    const double scaled = (value > 0.5 ? value * 126.0 + 1.0 : value * 128.0) + 1e-9;
    if (!(scaled > -1.0 && scaled < 128.0))  // also NaN
        return 0;
    return static_cast<uint8_t>(static_cast<int>(scaled) & 0x7F);
}

double midi7BitToUnit(uint8_t value)
{
    if (value <= 64)
        return value / 128.0;
    return std::min(0.5 + (value - 64) / 126.0, 1.0);
}

vst3::Event makeControllerEvent(uint16_t controller, double value, int32_t sampleOffset, double ppqPosition,
                                uint8_t flagByte)
{
    vst3::Event event;
    std::memset(&event, 0, sizeof(event));  // the rest of the union stays zero
    event.busIndex = 0;
    event.sampleOffset = sampleOffset;
    event.ppqPosition = ppqPosition;
    event.flags = static_cast<uint16_t>(kEventFlagMadeInside | kEventFlagToMidiOutput | flagByte);
    event.type = kControllerChangeEvent;
    event.midiCCOut.controlNumber = static_cast<uint8_t>(controller & 0xFF);
    event.midiCCOut.channel = 0;
    event.midiCCOut.value = static_cast<int8_t>(unitTo7Bit(value));
    event.midiCCOut.value2 = 0;
    return event;
}
