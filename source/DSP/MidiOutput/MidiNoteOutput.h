// The engine's plain MIDI output of notes: the notes sent on with the ids given to them at the
// output, kept until their note-off has been sent and no voice plays them any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MidiNoteOutput
{
public:
    struct OutputNote
    {
        int32_t channel = 0;
        int32_t pitch = 0;
        int32_t incomingId = -1;
        bool live = false;
        bool noteOffPending = true;
        bool voiceActive = true;
        int32_t outputId = 0;
    };

    MidiNoteOutput();

    // A note-on leaving at the output: its record, and the output id it is sent with.
    int32_t recordNoteOn(int32_t channel, int32_t pitch, int32_t incomingId, bool live);
    // Note handling: the note no longer holds a voice. Its record goes once its note-off is sent.
    void voiceEnded(int32_t channel, int32_t pitch, int32_t noteId);

    const std::vector<OutputNote>& notesWithId() const { return notesWithId_; }
    const std::vector<OutputNote>& notesWithoutId() const { return notesWithoutId_; }
    void clear();

private:
    static constexpr size_t kReserved = 128;
    int32_t nextNoteId_ = 0;
    std::vector<OutputNote> notesWithId_;
    std::vector<OutputNote> notesWithoutId_;
};
