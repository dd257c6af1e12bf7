// One note of a clip: its key, place and length in beats, its eight playback attributes and its
// five expression lists. Notes are held by shared reference: the two timeline items of a clip
// share one note, and an edit action or the list of loaded notes may hold it as well.
#pragma once

#include "source/Modules/Clips/AutomationEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

enum class NoteExpression : int32_t
{
    Volume = 0,
    Pan = 1,
    Tuning = 2,
    Brightness = 3,
    Pressure = 4,
};
inline constexpr int kNumNoteExpressions = 5;

// Index of a note playback attribute.
enum NoteAttribute : int32_t
{
    kAttrVelocity = 0,
    kAttrChance,
    kAttrOctChance,
    kAttrOctave,
    kAttrSemiChance,
    kAttrSemi,
    kAttrVelRand,
    kAttrRelVelo,
    kNumNoteAttributes
};

// The editor's name of an attribute ("Velocity" ...); empty outside 0..7.
const char* noteAttributeName(int attribute);

// The value of an expression list that has no points; brightness follows the preference
// "Expr Y acts BiDirectional".
double expressionValueWithoutPoints(int list);

// A note's five expression lists, each made only when it is first changed: most notes have no
// expression points, and a clip holds each note twice (the controller's and the processor's copy),
// so a note without them keeps five empty pointers instead of five empty lists.
class NoteExpressionLists
{
public:
    // Walks the lists in order; `Made` walks only the lists that were made (a list never made
    // holds no points).
    template <typename Lists, typename List, bool Made>
    class Walker
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AutomationPoints;
        using difference_type = std::ptrdiff_t;
        using pointer = List*;
        using reference = List&;

        Walker() = default;
        Walker(Lists* lists, size_t index) : lists_(lists), index_(index) { skipUnmade(); }
        reference operator*() const
        {
            if constexpr (Made)
                return *lists_->madeList(index_);
            else
                return (*lists_)[index_];
        }
        pointer operator->() const { return &**this; }
        Walker& operator++()
        {
            ++index_;
            skipUnmade();
            return *this;
        }
        Walker operator++(int)
        {
            Walker before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Walker& other) const { return index_ == other.index_; }

    private:
        void skipUnmade()
        {
            if constexpr (Made)
                while (index_ < kNumNoteExpressions && !lists_->made(index_))
                    ++index_;
        }

        Lists* lists_ = nullptr;
        size_t index_ = kNumNoteExpressions;
    };
    using iterator = Walker<NoteExpressionLists, AutomationPoints, true>;
    using const_iterator = Walker<const NoteExpressionLists, const AutomationPoints, false>;

    NoteExpressionLists() = default;
    // A copy makes the lists that hold points or room, each with at least the source's room.
    NoteExpressionLists(const NoteExpressionLists& other);
    NoteExpressionLists& operator=(const NoteExpressionLists& other);
    NoteExpressionLists(NoteExpressionLists&&) noexcept = default;
    NoteExpressionLists& operator=(NoteExpressionLists&&) noexcept = default;

    static constexpr size_t size() { return kNumNoteExpressions; }
    bool made(size_t list) const { return lists_[list] != nullptr; }

    // The list's points: an empty list when it was never made.
    const AutomationPoints& operator[](size_t list) const;
    // The list to change, made when it was not: this allocates, so code on the audio thread
    // changes only lists that were made (`madeList`).
    AutomationPoints& edit(size_t list);
    // The list when it was made, else null; never allocates.
    AutomationPoints* madeList(size_t list) { return lists_[list].get(); }
    // Takes `points` as the list when it was not made (nothing is allocated); false when it was.
    bool adopt(size_t list, std::unique_ptr<AutomationPoints>& points);

    // Every list, in order, the lists never made as empty ones.
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(); }
    // The lists that were made: those that can hold points.
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(); }

private:
    std::array<std::unique_ptr<AutomationPoints>, kNumNoteExpressions> lists_;
};

struct MidiNote
{
    enum StrumType : int32_t
    {
        None = 0,
        Up = 1,
        Down = 2,
    };

    static constexpr std::array<double, kNumNoteAttributes> kDefaultAttributes = {
        100.0 / 127.0, 1.0, 0.0, 0.5, 0.0, 0.5, 0.0, 64.0 / 127.0};

    // The fields are ordered to leave no padding: a clip holds each note twice, and a MIDI file
    // may hold 50,000 of them. Timeline indices fit 32 bits (a clip holds at most 400,000 items).
    int32_t channel = 0;     // 0..15
    int32_t noteNum = 60;    // MIDI key; arp patterns use rows -26..23
    double timeStamp = 0.0;  // start, beats of clip time
    double length = 0.25;    // beats
    bool muted = false;
    bool selected = false;
    int8_t strumType = None;
    int32_t recordState = 0;    // set by recording while a key is held or cut
    int32_t recordNoteId = -1;  // the engine's note id of the key recorded into this note
    int32_t noteIndex = -1;     // kept by the controller's editable clip
    std::array<double, kNumNoteAttributes> attributes = kDefaultAttributes;
    NoteExpressionLists expressionEvents;  // note-relative times
    int32_t onItemIndex = -1;              // timeline index of the note-on item
    int32_t offItemIndex = -1;             // timeline index of the note-off item

    MidiNote() = default;
    // Copies keep at least the room of the source's expression lists.
    MidiNote(const MidiNote& other);
    MidiNote& operator=(const MidiNote& other);
    MidiNote(MidiNote&&) noexcept = default;
    MidiNote& operator=(MidiNote&&) noexcept = default;

    double endTime() const { return timeStamp + length; }

    // The value of expression list `list` at the note's start and at its end.
    double getExpressionStartValue(int list) const;
    double getExpressionEndValue(int list) const;

    // Limits a list to the note's span 0..length, adding points at the cuts.
    void trimExpressionList(int list);
    // Replaces a list by the points that carry its shape.
    void thinExpressionList(int list);

    // Writes the note object; reading fills a freshly constructed note and throws the JSON
    // library's type and range errors for values of the wrong type.
    static void toJson(const MidiNote& note, nlohmann::json& out);
    static void fromJson(MidiNote& note, const nlohmann::json& in);
};

// Index of a point in a note's expression list or in a lane: forward, the first point at or after
// `time` (the point count when there is none); backward, the last point at or before it (-1
// when there is none); -1 for an empty list.
int64_t findAutomationEventIndex(const AutomationPoints& points, double time, bool backward);
int64_t findAutomationEventIndex(const MidiNote& note, int list, double time, bool backward);

// The value at `time` on the segment from `first` to `second`, shaped by the first point's curve
// through the shared curve table; limited to 0..1, and 0 for a result that is not a number.
double interpolateAutomation(const AutomationEvent& first, const AutomationEvent& second, double time);

// The value of a non-empty list of points at `time`: the first point's value before it, the last
// point's after it, else interpolated on the segment that holds `time`. `hint` is the index of
// that segment's first point when the caller knows it (used when it lies within the list).
double automationValueAt(const AutomationPoints& points, double time, int64_t hint = -1);
