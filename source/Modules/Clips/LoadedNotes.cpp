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
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(note));
}

void LoadedNotes::addNotesOf(const MidiClip& clip)
{
    std::lock_guard lock(mutex_);
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (item.kind == MidiClip::kNoteOnItem)
            notes_.push_back(item.note);
}

size_t LoadedNotes::sweep()
{
    std::vector<std::shared_ptr<MidiNote>> freed;
    {
        std::lock_guard lock(mutex_);
        const auto held = [](const std::shared_ptr<MidiNote>& n) { return n.use_count() > 1; };
        // Most calls free nothing: the list is only reordered from the first note it alone holds.
        const auto first = std::find_if_not(notes_.begin(), notes_.end(), held);
        if (first == notes_.end())
            return 0;
        auto unused = std::stable_partition(first, notes_.end(), held);
        freed.assign(std::make_move_iterator(unused), std::make_move_iterator(notes_.end()));
        notes_.erase(unused, notes_.end());
    }
    return freed.size();  // the notes are freed here, outside the lock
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
