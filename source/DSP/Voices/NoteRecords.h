// The bookkeeping of note handling: the keys held per MIDI channel, the list of active voices and
// the log of released notes. Every container is reserved once and never grows on the audio
// thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class Voice;

// One key of a channel.
struct HeldNote
{
    enum State : int32_t
    {
        Released = 0,
        Held = 1,
        Sustained = 2,
    };

    int32_t state = Released;
    int32_t noteId = -1;
    uint16_t flags = 0;
    int32_t pitch = 0;
    float velocity = 0.0f;
    double tuning = 0.0;  // cents

    // The matching rule of note events: equal ids, or with id -1 an entry of id -1 and this pitch.
    bool matches(int32_t id, int32_t notePitch) const
    {
        return id != -1 ? noteId == id : noteId == -1 && pitch == notePitch;
    }
};

// The held notes of one channel, in the order they were recorded.
class HeldNoteList
{
public:
    static constexpr size_t kCapacity = 128;

    HeldNoteList() { notes_.reserve(kCapacity); }

    size_t size() const { return notes_.size(); }
    bool empty() const { return notes_.empty(); }
    HeldNote& operator[](size_t i) { return notes_[i]; }
    const HeldNote& operator[](size_t i) const { return notes_[i]; }
    auto begin() { return notes_.begin(); }
    auto end() { return notes_.end(); }
    auto begin() const { return notes_.begin(); }
    auto end() const { return notes_.end(); }

    // Appends without growing: a full list drops its oldest entry that is not held; when every
    // entry is held, the note is not recorded (answers false).
    bool append(const HeldNote& note)
    {
        if (notes_.size() == notes_.capacity()) {
            const auto oldest = std::find_if(notes_.begin(), notes_.end(),
                                             [](const HeldNote& n) { return n.state != HeldNote::Held; });
            if (oldest == notes_.end())
                return false;
            notes_.erase(oldest);
        }
        notes_.push_back(note);
        return true;
    }
    // Removes every entry for which pred holds, keeping the order of the others; answers how many.
    template <class Pred>
    size_t removeIf(Pred&& pred)
    {
        const auto end = std::remove_if(notes_.begin(), notes_.end(), pred);
        const auto removed = static_cast<size_t>(notes_.end() - end);
        notes_.erase(end, notes_.end());
        return removed;
    }
    void clear() { notes_.clear(); }

private:
    std::vector<HeldNote> notes_;
};

// One voice of the active list: the voice, its start stamp and its slot.
struct ActiveVoiceEntry
{
    Voice* voice = nullptr;
    int64_t stamp = 0;
    int32_t slot = -1;
};

// The active voices in start order; at most one entry per voice slot.
class ActiveVoiceList
{
public:
    static constexpr int32_t kCapacity = 32;

    int32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ActiveVoiceEntry& operator[](int32_t i) { return entries_[static_cast<size_t>(i)]; }
    const ActiveVoiceEntry& operator[](int32_t i) const { return entries_[static_cast<size_t>(i)]; }
    ActiveVoiceEntry* begin() { return entries_.data(); }
    ActiveVoiceEntry* end() { return entries_.data() + count_; }
    const ActiveVoiceEntry* begin() const { return entries_.data(); }
    const ActiveVoiceEntry* end() const { return entries_.data() + count_; }

    bool append(const ActiveVoiceEntry& entry)
    {
        if (count_ == kCapacity)
            return false;
        entries_[static_cast<size_t>(count_++)] = entry;
        return true;
    }
    // Removes the entry at position p; the later ones move down.
    void erase(int32_t p)
    {
        std::move(entries_.begin() + p + 1, entries_.begin() + count_, entries_.begin() + p);
        --count_;
    }
    int32_t positionOfSlot(int32_t slot) const
    {
        for (int32_t p = 0; p < count_; ++p)
            if (entries_[static_cast<size_t>(p)].slot == slot)
                return p;
        return -1;
    }
    void clear() { count_ = 0; }

private:
    std::array<ActiveVoiceEntry, kCapacity> entries_{};
    int32_t count_ = 0;
};

// A note that was released while a voice played it: what an offline render needs to know of it.
struct ReleasedNote
{
    uint8_t note = 0;
    float velocity = 0.0f;
    int32_t soundedSamples = 0;
    int32_t releaseSamples = 0;
};

class ReleasedNoteLog
{
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kNumPublished = 5;

    // The first notes of the log for readers on other threads, without a lock (a reader may see
    // the list one change late).
    struct Published
    {
        std::array<std::atomic<int32_t>, kNumPublished> notes{};
        std::atomic<int32_t> count{0};
    };

    int32_t size() const { return count_; }
    const ReleasedNote& operator[](int32_t i) const { return entries_[static_cast<size_t>(i)]; }
    void append(const ReleasedNote& note)
    {
        if (count_ >= kCapacity)
            return;
        if (count_ < kNumPublished) {
            published_.notes[static_cast<size_t>(count_)].store(note.note, std::memory_order_relaxed);
            published_.count.store(count_ + 1, std::memory_order_relaxed);
        }
        entries_[static_cast<size_t>(count_++)] = note;
    }
    void clear()
    {
        count_ = 0;
        published_.count.store(0, std::memory_order_relaxed);
    }
    const Published& published() const { return published_; }
    // While kept, a note-on after silence does not clear the log.
    bool keep = false;

private:
    std::array<ReleasedNote, kCapacity> entries_{};
    int32_t count_ = 0;
    Published published_;
};
