// The engine's plain MIDI output of notes: events pass on to the host with note ids of the
// output's own, and each note is kept until its note-off has been sent and no voice plays it.
#pragma once

#include "sdk/vst3/ivstevents.h"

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

    static constexpr size_t kCapacity = 128;

    MidiNoteOutput();

    // One event to the host's output list (nothing without a list): note-ons take the next output
    // id, note-offs, poly pressure and note expressions the id of their note.
    void send(vst3::Event& event, vst3::IEventList* list);
    // A note-on leaving at the output: its record, and the output id it is sent with. A full list
    // makes room first: the oldest record whose note-off was sent goes, else the oldest note is
    // ended at `list` (when given).
    int32_t recordNoteOn(int32_t channel, int32_t pitch, int32_t incomingId, bool live,
                         vst3::IEventList* list = nullptr, double position = 0.0);
    // Note handling: the note no longer holds a voice. Its record goes once its note-off is sent.
    void voiceEnded(int32_t channel, int32_t pitch, int32_t noteId);
    // A note-off at offset 0 and `position` for every record of `notes` whose note-off is pending.
    static void sendNoteOffs(const std::vector<OutputNote>& notes, double position, vst3::IEventList* list);

    const std::vector<OutputNote>& notesWithId() const { return notesWithId_; }
    const std::vector<OutputNote>& notesWithoutId() const { return notesWithoutId_; }
    int32_t nextNoteId() const { return nextNoteId_; }
    // Note-offs for both lists (when a list is given), then both emptied.
    void flush(double position, vst3::IEventList* list);
    void clear();

private:
    void makeRoom(std::vector<OutputNote>& notes, double position, vst3::IEventList* list);

    int32_t nextNoteId_ = 0;
    std::vector<OutputNote> notesWithId_;
    std::vector<OutputNote> notesWithoutId_;
};
