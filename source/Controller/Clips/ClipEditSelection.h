// What is selected in a controller clip's editor (notes, expression points, the points of the
// current automation lane, a span of time and the lanes it covers), the clipboard that copies of
// notes and points go to, and the span and text helpers over notes and points.
//
// User-interface thread only. Nothing here is sent to the processor or written to files.
#pragma once

#include "source/Modules/Clips/AutomationDest.h"
#include "source/Modules/Clips/AutomationEvent.h"
#include "source/Modules/Clips/MidiNote.h"
#include "source/Modules/Clips/TimeRange.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A point of one of a note's expression lists.
struct ExpressionPointRef
{
    std::shared_ptr<MidiNote> note;
    int64_t index = 0;
    bool operator==(const ExpressionPointRef&) const = default;
};

// The selection state of an editable clip; its selection flags in notes and points mirror it.
struct ClipEditSelection
{
    static constexpr int32_t kNoAutomationLane = kNumAutomationDests;
    static constexpr int32_t kNumMacroLanes = 8;
    static constexpr int32_t kFirstMacroLane = 130;

    // In the order they were selected; each has its `selected` flag set.
    std::vector<std::shared_ptr<MidiNote>> selectedNotes;
    // A selected note left the clip: the next selection change drops it.
    bool prunePending = false;
    TimeRange selectedNotesRange;
    bool selectedNotesRangeDirty = false;
    // Points of the expression list the selected lane shows, and of the tuning list.
    std::vector<ExpressionPointRef> expressionPointSelection;
    std::vector<ExpressionPointRef> tuningPointSelection;
    // Selected points of the current automation lane, in selection order.
    std::vector<int64_t> selectedAutomationPoints;
    int32_t selectedAutomationLane = kNoAutomationLane;
    TimeRange timeSelection;
    // The next read of the selected notes' span becomes the time selection.
    bool timeSelectionFollowsNotes = false;
    bool timeSelectionIncludesNotes = false;
    bool timeSelectionIncludesLane = false;
    // Which macro lanes (130 + i) the time selection covers while the macro lanes are shown.
    std::array<bool, kNumMacroLanes> macroLaneRangeFlags{};
    // A span of time was selected, as opposed to single notes or points.
    bool timeSelectionActive = false;
};

// Copies of notes and automation points for copy, cut, duplicate and paste.
struct ClipEditClipboard
{
    struct Lane
    {
        int32_t lane = 0;
        AutomationPoints points;
    };

    // At the times they had in the source clip.
    std::vector<MidiNote> notes;
    std::vector<Lane> lanes;
    // The source's time selection when it was valid.
    TimeRange range;
    bool fromTimeSelection = false;
    bool fromArpClip = false;

    void clear();
    // Mirrors the notes and points in time within `range`.
    void reverse();
};

// Adds `value` at the end of `list` or removes it (the others keep their order); false when it
// already was or was not there.
template <class T>
bool setListMembership(std::vector<T>& list, const T& value, bool member)
{
    const auto found = std::find(list.begin(), list.end(), value);
    if (member == (found != list.end()))
        return false;
    if (member)
        list.push_back(value);
    else
        list.erase(found);
    return true;
}

// A copy that belongs to no clip: no list or item positions, nothing selected, not recording.
MidiNote normalisedNoteCopy(const MidiNote& note);

// (earliest start, latest end) of the notes; (-1, -1) for none.
TimeRange computeNotesTimeRange(const std::vector<std::shared_ptr<MidiNote>>& notes);
TimeRange computeNoteCopiesTimeRange(const std::vector<MidiNote>& notes);
// (earliest, latest) point time; (-1, -1) for none.
TimeRange computeAutomationTimeRange(const AutomationPoints& points);

// Bar, beat and sixteenth counted from 1 in 4/4: 0 is "1.1.1", 5.75 is "2.2.4".
std::string formatBarBeatSixteenth(double beats);

// MIDI notes as arp pattern steps: each distinct key, lowest first, becomes a row 0..23 (the
// notes of further keys are left out), at octave 0.
std::vector<MidiNote> notesToPatternRows(const std::vector<MidiNote>& notes);
