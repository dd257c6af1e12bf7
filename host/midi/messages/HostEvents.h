#pragma once

#include <cstdint>

// The event records of the host's event lists (VST 2 layouts): a MIDI event (kind 1) and a
// system-exclusive event (kind 6) share the first four fields.
constexpr int32_t kHostMidiEventKind = 1;
constexpr int32_t kHostSysexEventKind = 6;
constexpr int32_t kHostEventRealtimeFlag = 1;

struct VstEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    uint8_t payload[16];
};

struct VstMidiEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    uint8_t midiData[4];
    int8_t detune;
    uint8_t noteOffVelocity;
    uint8_t reserved[2];
};

struct VstMidiSysexEvent
{
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t reserved1;
    const uint8_t* dump;
    intptr_t reserved2;
};

static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32 && sizeof(VstMidiSysexEvent) == 48);
