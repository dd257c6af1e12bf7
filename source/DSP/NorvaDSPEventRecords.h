// The records of the processor's events, controllers and automation (NorvaDSPEvents.cpp,
// NorvaDSPControllers.cpp, NorvaDSPEditorEvents.cpp): host input held over a block, the host's
// note expressions, learned controllers, the MIDI channels' controller state, poly pressure and
// expression smoothing, and the editor's notes.
#pragma once

#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/vsttypes.h"
#include "source/DSP/Modulation/ExpressionSmoother.h"

#include <cstdint>

class Voice;

// Host input kept from a block that could not take the process flag, for offset 0 of the next
// block that does.
struct HeldParamValue
{
    int32_t record;
    double value;
};

// A host note expression value of the block, for the note start it comes with.
struct HostNoteExpression
{
    int32_t noteId;
    int32_t sampleOffset;
    vst3::NoteExpressionTypeID typeId;
    double value;
};

// A learned controller's parameter, with its host record.
struct LearnEntry
{
    uint32_t paramId;
    int32_t record;
};

// One MIDI channel's controller state: its pitch bend, its MPE pan (x), brightness (y) and pressure
// (z), the RPN being set with its data entry, and the low byte of a pressure sent in two parts.
struct MidiChannelState
{
    double bend = 0.5;
    double x = 0.5;
    double y = 0.0;
    double z = 0.0;
    int32_t rpnMsb = -1;
    int32_t rpnLsb = -1;
    int32_t dataEntry = 0;
    int32_t pressureLow = -1;
};

// A note's poly pressure, smoothed.
struct PolyPressureRecord
{
    int32_t note = -1;
    ExpressionSmoother smoother;
};

// A note's expression entry in the smoothing list.
struct ExpressionEntry
{
    Voice* voice;
    int32_t slot;
    int32_t index;
    ExpressionSmoother* smoother;
};

// A note of the editor with where it goes: 0..2 a processor of the MIDI chain, 3 the engine's note
// handling, other values the chain's entry.
struct EditorEvent
{
    vst3::Event event;
    int32_t destination;
};
