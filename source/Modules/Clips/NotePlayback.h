// What a clip note plays as, each time it starts: its velocity, whether its chance lets it play,
// and its octave and semitone offsets, drawn from the calling thread's random source.
#pragma once

#include "source/Modules/Clips/MidiNote.h"

#include <cstdint>

// Uniform draws 0..32767 belonging to the calling thread.
class NoteDrawSource
{
public:
    virtual ~NoteDrawSource() = default;
    virtual int32_t draw() = 0;
};

// The calling thread's generator (seeded from the clock on first use); seed it for repeatable
// draws.
class ThreadNoteDraws final : public NoteDrawSource
{
public:
    static ThreadNoteDraws& current();
    void seed(uint32_t seed) { state_ = seed; }
    int32_t draw() override;

private:
    ThreadNoteDraws();
    uint32_t state_;
};

// True when the note shall play. `noteNumber` comes in as the caller's note number and goes out
// with the octave and semitone offsets; `velocity` is set from the note. The random-octave flag
// makes the Octave attribute a range of random octaves (arp patterns).
bool evaluateNotePlayback(const MidiNote& note, int32_t& noteNumber, float& velocity, bool randomOctave,
                          NoteDrawSource& draws);
bool evaluateNotePlayback(const MidiNote& note, int32_t& noteNumber, float& velocity, bool randomOctave);
