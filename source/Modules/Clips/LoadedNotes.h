// The process-wide list of the notes that loading made (from JSON, a MIDI track or a clip handed to
// the processor, and the notes inserted by received edits). A note of a processor clip must never
// be freed on the audio thread: the list keeps a reference to each, and the message thread's
// sweep frees the notes that only the list still holds. The sweep before each message looks through
// the whole list only when a holder said it let a note go (or a note joined the list) since the last
// pass; otherwise it looks at a few notes in turn, for holders that do not say so.
#pragma once

#include "source/Modules/Clips/MidiNote.h"

#include <atomic>
#include <cstdint>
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
    // The sweep before each message on the message thread: the whole list after noteLetGo(), else
    // the next few notes. Answers how many it freed.
    size_t sweepIfLetGo();
    // Says that a holder dropped its reference to a note that may be in the list; call it after the
    // drop. Only an atomic increment on a counter that outlives every clip: the audio thread and
    // destructors of static clips may call it.
    static void noteLetGo() noexcept { letGo_.fetch_add(1, std::memory_order_release); }
    size_t size() const;

    // How many notes the sweep without a noteLetGo() looks at.
    static constexpr size_t kNotesLookedAtInTurn = 16;

private:
    // Moves the notes of [begin, end) that only the list holds into freed; answers where the kept
    // notes of the range end.
    size_t takeUnheld(size_t begin, size_t end, std::vector<std::shared_ptr<MidiNote>>& freed);
    // Asks the processor's cache for what the next look at notes in turn reads.
    void prefetchInTurn() const;

    mutable std::mutex mutex_;  // states load on host worker threads
    std::vector<std::shared_ptr<MidiNote>> notes_;
    static inline constinit std::atomic<uint64_t> letGo_{0};
    uint64_t letGoSwept_ = 0;  // the count of letGo_ that the last whole pass saw
    size_t nextInTurn_ = 0;
};

LoadedNotes& loadedNotes();

// The copy of a clip handed to the processor (with "ClipLoadData"): its notes join the list, so
// that a note still sounding after the clip was exchanged is freed by the message thread.
std::unique_ptr<MidiClip> makeProcessorCopy(const MidiClip& clip);
