#include "source/DSP/MidiOutput/MidiNoteOutput.h"

#include <algorithm>
#include <limits>

MidiNoteOutput::MidiNoteOutput()
{
    notesWithId_.reserve(kReserved);
    notesWithoutId_.reserve(kReserved);
}

int32_t MidiNoteOutput::recordNoteOn(int32_t channel, int32_t pitch, int32_t incomingId, bool live)
{
    const int32_t id = nextNoteId_;
    nextNoteId_ = nextNoteId_ == std::numeric_limits<int32_t>::max() ? 0 : nextNoteId_ + 1;
    auto& list = incomingId == -1 ? notesWithoutId_ : notesWithId_;
    // A full list forgets its oldest record rather than growing on the audio thread.
    if (list.size() == list.capacity())
        list.erase(list.begin());
    list.push_back({channel, pitch, incomingId, live, true, true, id});
    return id;
}

void MidiNoteOutput::voiceEnded(int32_t channel, int32_t pitch, int32_t noteId)
{
    auto ended = [](OutputNote& n) {
        n.voiceActive = false;
        return !n.noteOffPending;
    };
    if (noteId != -1) {
        const auto found = std::find_if(notesWithId_.begin(), notesWithId_.end(),
                                        [&](const OutputNote& n) { return n.incomingId == noteId; });
        if (found != notesWithId_.end() && ended(*found))
            notesWithId_.erase(found);
        return;
    }
    std::erase_if(notesWithoutId_,
                  [&](OutputNote& n) { return n.channel == channel && n.pitch == pitch && ended(n); });
}

void MidiNoteOutput::clear()
{
    notesWithId_.clear();
    notesWithoutId_.clear();
}
