/*
 * Fills the keyboard bar settings in two steps, first a cleared block with neutral wheels, then
 * the playing defaults on top.
 */
#include "host/midi/KbdSettings.h"

#include <cstring>

SKbdSettings::SKbdSettings()
{
    // Clears the padding as well, so the block stored whole holds no leftover memory.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (SKbdWheel& wheel : wheels) {
        wheel.layout = 64;
        wheel.secondKind = 255;
        wheel.kind = kNoWheel;
        wheel.value16 = 0xFFFF;
        wheel.value32 = 0;
    }
    SetDefaults();
}

void SKbdSettings::SetDefaults()
{
    keyCount = 61;
    firstKey = 36;
    velocity = 100;
    octaveIndicators = 0;
    keyLabels = 0;
    monophonic = 0;
    monophonicMode = 0;
    sendPolyAftertouch = 1;
    sendChannelPressure = 0;
    channel = 0;
    keyColors[0] = 0x000000;
    keyColors[1] = 0xFFFFFF;
    lowerRowNote = 48;
    upperRowNote = 60;
    wheelBackground = -1;
    // Adds to the layout already there: 64 becomes 192.
    wheels[0].layout |= 0x80;
    wheels[0].label[0] = '\0';
    wheels[0].kind = kPitchBendWheel;
    wheels[1].label[0] = '\0';
    wheels[1].kind = 1;
    wheels[2].kind = kNoWheel;
}
