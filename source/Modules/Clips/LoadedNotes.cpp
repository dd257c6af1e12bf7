#include "source/Modules/Clips/LoadedNotes.h"

#include "source/Modules/Clips/MidiClip.h"

#include <algorithm>

LoadedNotes& loadedNotes()
{
    static LoadedNotes list;
    return list;
}

void LoadedNotes::add(std::shared_ptr<MidiNote> note)
{
    if (!note)
        return;
    {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(note));
    }
    noteLetGo();  // whoever added it may drop it before the next message
}

void LoadedNotes::addNotesOf(const MidiClip& clip)
{
    {
        std::lock_guard lock(mutex_);
        // A clip of many notes grows the list once, to what it needs (a half more when that is
        // more): doubling would leave up to a reference's worth of room per note unused.
        const size_t needed = notes_.size() + clip.noteCount();
        if (needed > notes_.capacity())
            notes_.reserve(std::max(needed, notes_.capacity() + notes_.capacity() / 2));
        for (const MidiClip::TimelineItem& item : clip.timeline)
            if (item.kind == MidiClip::kNoteOnItem)
                notes_.push_back(item.note);
    }
    noteLetGo();
}

size_t LoadedNotes::takeUnheld(size_t begin, size_t end, std::vector<std::shared_ptr<MidiNote>>& freed)
{
    const auto held = [](const std::shared_ptr<MidiNote>& n) { return n.use_count() > 1; };
    const auto rangeEnd = notes_.begin() + static_cast<std::ptrdiff_t>(end);
    // Most calls free nothing: the list is only reordered from the first note it alone holds.
    const auto first = std::find_if_not(notes_.begin() + static_cast<std::ptrdiff_t>(begin), rangeEnd, held);
    if (first == rangeEnd)
        return end;
    const auto unused = std::stable_partition(first, rangeEnd, held);
    freed.insert(freed.end(), std::make_move_iterator(unused), std::make_move_iterator(rangeEnd));
    const size_t keptEnd = static_cast<size_t>(unused - notes_.begin());
    notes_.erase(unused, rangeEnd);
    return keptEnd;
}

size_t LoadedNotes::sweep()
{
    std::vector<std::shared_ptr<MidiNote>> freed;
    {
        std::lock_guard lock(mutex_);
        takeUnheld(0, notes_.size(), freed);
    }
    return freed.size();  // the notes are freed here, outside the lock
}

void LoadedNotes::prefetchInTurn() const
{
    // The look reads each note's reference count, which lies just before the note in the block
    // that `std::make_shared` made: asked for now, the next look finds them in the cache instead
    // of waiting for memory sixteen times (a drag sends a message per moved note).
    const size_t end = std::min(notes_.size(), nextInTurn_ + kNotesLookedAtInTurn);
    for (size_t i = nextInTurn_; i < end; ++i) {
        const auto* note = reinterpret_cast<const char*>(notes_[i].get());
        __builtin_prefetch(note - sizeof(std::shared_ptr<MidiNote>));
        __builtin_prefetch(note);
    }
}

size_t LoadedNotes::sweepIfLetGo()
{
    // Read before the pass: a note let go during it is looked for by the next one.
    const uint64_t letGo = letGo_.load(std::memory_order_acquire);
    std::vector<std::shared_ptr<MidiNote>> freed;
    {
        std::lock_guard lock(mutex_);
        if (letGo != letGoSwept_) {
            letGoSwept_ = letGo;
            takeUnheld(0, notes_.size(), freed);
        } else {
            if (nextInTurn_ >= notes_.size())
                nextInTurn_ = 0;
            const size_t end = std::min(notes_.size(), nextInTurn_ + kNotesLookedAtInTurn);
            nextInTurn_ = takeUnheld(nextInTurn_, end, freed);
            prefetchInTurn();
        }
    }
    return freed.size();
}

size_t LoadedNotes::size() const
{
    std::lock_guard lock(mutex_);
    return notes_.size();
}

std::unique_ptr<MidiClip> makeProcessorCopy(const MidiClip& clip)
{
    auto copy = std::make_unique<MidiClip>(clip);
    loadedNotes().addNotesOf(*copy);
    return copy;
}
