// The process-wide list of the notes that loading made (from JSON, a MIDI track or a clip handed to
// the processor, and the notes inserted by received edits). A note of a processor clip must never
// be freed on the audio thread: the list keeps a reference to each, and the message thread's
// sweep frees the notes that only the list still holds.
#pragma once

#include "source/Modules/Clips/MidiNote.h"

#include <memory>
#include <mutex>
#include <vector>

class MidiClip;

class LoadedNotes
{
public:
    void add(std::shared_ptr<MidiNote> note);
    void addNotesOf(const MidiClip& clip);
    // Frees the notes that nobody but the list holds; answers how many.
    size_t sweep();
    size_t size() const;

private:
    mutable std::mutex mutex_;  // states load on host worker threads
    std::vector<std::shared_ptr<MidiNote>> notes_;
};

LoadedNotes& loadedNotes();

// The copy of a clip handed to the processor (with "ClipLoadData"): its notes join the list, so
// that a note still sounding after the clip was exchanged is freed by the message thread.
std::unique_ptr<MidiClip> makeProcessorCopy(const MidiClip& clip);
