// The notes that left the MIDI chain and have not ended, in the order they started. Reserved once:
// adding, finding and ending a note cost about the same with one note or tens of thousands, and
// never allocate.
#pragma once

#include "source/Core/ZeroedArray.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class SoundingNoteList
{
public:
    struct Note
    {
        int32_t channel;
        int32_t pitch;
        int32_t noteId;
        bool operator==(const Note&) const = default;
    };

    explicit SoundingNoteList(size_t capacity);

    // False when the note was already there or the list is full (counted in dropped()).
    bool add(const Note& note);
    // False when the note was not there.
    bool remove(const Note& note);
    bool contains(const Note& note) const { return find(note) != kNotFound; }
    void clear();

    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }
    uint64_t dropped() const { return dropped_; }

    // Calls f(note) for every sounding note, oldest first.
    template <class F>
    void forEach(F&& f) const
    {
        for (const Note& note : notes_)
            if (note.pitch != kEnded)
                f(note);
    }
    // The sounding notes, oldest first.
    std::vector<Note> toVector() const;

private:
    static constexpr int32_t kEnded = INT32_MIN;  // pitch of an ended entry
    static constexpr uint32_t kEmpty = 0;         // an index slot holds a position + 1
    static constexpr uint32_t kNotFound = UINT32_MAX;

    size_t slotOf(const Note& note) const;
    // The index slot of the note; kNotFound when it is not there.
    uint32_t find(const Note& note) const;
    void place(size_t position, const Note& note);
    void eraseSlot(size_t slot);
    // Drops the ended entries and rebuilds the index.
    void compact();

    std::vector<Note> notes_;  // in start order; ended ones marked until compacted
    // Open addressing over notes_ positions + 1, twice the capacity: zeroed memory from the
    // system, so a list that holds few notes touches few of its pages.
    ZeroedArray<uint32_t> index_;
    size_t indexSize_ = 0;
    size_t live_ = 0;
    uint64_t dropped_ = 0;
};
