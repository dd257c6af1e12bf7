// One note of a clip: its key, place and length in beats, its eight playback attributes and its
// five expression lists. Notes are held by shared reference: the two timeline items of a clip
// share one note, and an edit action or the list of loaded notes may hold it as well.
#pragma once

#include "source/Modules/Clips/AutomationEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>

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

    int32_t channel = 0;     // 0..15
    int32_t noteNum = 60;    // MIDI key; arp patterns use rows -26..23
    double timeStamp = 0.0;  // start, beats of clip time
    double length = 0.25;    // beats
    bool muted = false;
    bool selected = false;      // beside `muted`, where it takes no room of its own
    int32_t recordState = 0;    // set by recording while a key is held or cut
    int32_t recordNoteId = -1;  // the engine's note id of the key recorded into this note
    int32_t strumType = None;
    std::array<double, kNumNoteAttributes> attributes = kDefaultAttributes;
    std::array<AutomationPoints, kNumNoteExpressions> expressionEvents;  // note-relative times
    int64_t noteIndex = -1;     // kept by the controller's editable clip
    int64_t onItemIndex = -1;   // timeline index of the note-on item
    int64_t offItemIndex = -1;  // timeline index of the note-off item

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
