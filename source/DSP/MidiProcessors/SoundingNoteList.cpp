/*
 * Keeps the sounding notes in an append-only vector and finds them through a hash index of
 * positions. add() appends and enters the position; remove() frees the index slot but only marks
 * the vector entry, so start order survives and nothing shifts. Marked entries go when compact()
 * rebuilds both, or when the last live note ends. The index refers to live entries only.
 */
#include "source/DSP/MidiProcessors/SoundingNoteList.h"

#include <algorithm>
#include <bit>
#include <new>

// More than twice the capacity, rounded up to a power of two: capacity 100 gives 201, then 256
// slots. That lets a mask wrap the slots, and leaves empty ones to end each probe.
SoundingNoteList::SoundingNoteList(size_t capacity) : indexSize_(std::bit_ceil(capacity * 2 + 1))
{
    notes_.reserve(capacity);
    index_ = makeZeroedArray<uint32_t>(indexSize_);
}

size_t SoundingNoteList::slotOf(const Note& note) const
{
    uint64_t h = static_cast<uint32_t>(note.channel) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint32_t>(note.pitch) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<uint32_t>(note.noteId) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (indexSize_ - 1);
}

uint32_t SoundingNoteList::find(const Note& note) const
{
    const size_t mask = indexSize_ - 1;
    for (size_t slot = slotOf(note);; slot = (slot + 1) & mask) {
        const uint32_t at = index_[slot];
        if (at == kEmpty)
            return kNotFound;
        if (notes_[at - 1] == note)
            return static_cast<uint32_t>(slot);
    }
}

bool SoundingNoteList::add(const Note& note)
{
    if (contains(note))
        return false;
    // A full vector may hold ended entries; compacting makes room without reallocating.
    if (notes_.size() == notes_.capacity())
        compact();
    if (notes_.size() == notes_.capacity()) {
        ++dropped_;
        return false;
    }
    place(notes_.size(), note);
    notes_.push_back(note);
    ++live_;
    return true;
}

void SoundingNoteList::place(size_t position, const Note& note)
{
    const size_t mask = indexSize_ - 1;
    size_t slot = slotOf(note);
    while (index_[slot] != kEmpty)
        slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(position + 1);
}

bool SoundingNoteList::remove(const Note& note)
{
    const uint32_t slot = find(note);
    if (slot == kNotFound)
        return false;
    const uint32_t position = index_[slot] - 1;
    // Must come before the pitch is overwritten, since find and slotOf depend on the full note.
    eraseSlot(slot);
    notes_[position].pitch = kEnded;
    if (--live_ == 0)
        notes_.clear();  // every index slot is empty again
    return true;
}

void SoundingNoteList::eraseSlot(size_t slot)
{
    // Backward-shift deletion keeps every probe chain unbroken.
    const size_t mask = indexSize_ - 1;
    size_t hole = slot;
    for (size_t next = (hole + 1) & mask; index_[next] != kEmpty; next = (next + 1) & mask) {
        const size_t home = slotOf(notes_[index_[next] - 1]);
        // Moves an entry only if the hole lies on its path from home. With hole 5 and next 7, home
        // 4 moves (3 >= 2) and home 6 stays (1 < 2).
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            index_[hole] = index_[next];
            hole = next;
        }
    }
    index_[hole] = kEmpty;
}

void SoundingNoteList::clear()
{
    // The sounding notes leave the index one by one: the slots of the whole index are touched
    // only when most of it is in use.
    if (live_ > indexSize_ / 16) {
        std::fill(index_.get(), index_.get() + indexSize_, kEmpty);
    } else {
        for (const Note& note : notes_)
            if (note.pitch != kEnded)
                eraseSlot(find(note));
    }
    notes_.clear();
    live_ = 0;
}

void SoundingNoteList::compact()
{
    size_t kept = 0;
    // Writing never overtakes reading, so the notes keep their order in place.
    for (const Note& note : notes_)
        if (note.pitch != kEnded)
            notes_[kept++] = note;
    notes_.resize(kept);
    std::fill(index_.get(), index_.get() + indexSize_, kEmpty);
    for (size_t i = 0; i < notes_.size(); ++i)
        place(i, notes_[i]);
}
std::vector<SoundingNoteList::Note> SoundingNoteList::toVector() const
{
    std::vector<Note> out;
    forEach([&out](const Note& note) { out.push_back(note); });
    return out;
}
