// How a voice follows the expressions of a note that a MIDI processor made: it subscribes to the
// note by its id and then receives each later value of the note's five expressions (0 volume,
// 1 pan, 2 tuning, 3 brightness, 4 pressure) under the index it subscribed with.
#pragma once

#include <array>
#include <cstdint>

// Receives the expression values of the notes it subscribed to (audio thread).
class NoteExpressionDest
{
public:
    virtual void setNoteExpression(int32_t receiverIndex, int32_t expression, double value) = 0;

protected:
    ~NoteExpressionDest() = default;
};

// A processor whose notes carry expressions (audio thread).
class NoteExpressionSource
{
public:
    static constexpr int32_t kNumExpressions = 5;
    using Values = std::array<double, kNumExpressions>;

    // Subscribes `receiver` under `receiverIndex` to the note of that id, and, with `values`, writes
    // the note's expressions at its start (an expression without points is left as it is). False
    // when no note of this processor sounds with that id.
    virtual bool getNoteExpressionValues(int32_t noteId, int32_t receiverIndex, Values* values,
                                         NoteExpressionDest* receiver) = 0;
    // The voice of a subscribed note ended: the note stops sending to it.
    virtual void voiceEnded(int32_t noteId) = 0;

protected:
    ~NoteExpressionSource() = default;
};
