/*
 * Works on copies and lists of notes and automation points: empties or mirrors the clipboard,
 * finds the time that notes or points span, formats a position as text and maps notes to pattern
 * rows. The clipboard's methods change it in place, while the free functions return new values and
 * leave their input alone. Nothing is kept between calls.
 */
#include "source/Controller/Clips/ClipEditSelection.h"

#include <algorithm>
#include <cmath>

void ClipEditClipboard::clear()
{
    notes.clear();
    lanes.clear();
    range = TimeRange{};
    fromTimeSelection = false;
    fromArpClip = false;
}

// A note's old end becomes its new start: within 0 to 4, a note at 1 of length 0.5 moves to 4 - 1
// - 0.5 = 2.5. A point has no length, so one at 1 moves to 3. The range must be set beforehand and
// stays unchanged.
void ClipEditClipboard::reverse()
{
    const double a = range.start;
    const double z = range.end;
    for (MidiNote& note : notes)
        note.timeStamp = z - (note.timeStamp - a) - note.length;
    for (Lane& lane : lanes) {
        for (AutomationEvent& point : lane.points)
            point.timeStamp = z - (point.timeStamp - a);
        // Mirroring turns ascending times into descending ones; reversing the list makes them
        // ascend again.
        std::reverse(lane.points.begin(), lane.points.end());
    }
}

MidiNote normalisedNoteCopy(const MidiNote& note)
{
    MidiNote copy = note;
    copy.noteIndex = copy.onItemIndex = copy.offItemIndex = -1;
    copy.selected = false;
    copy.recordState = 0;
    // Expression points carry selection flags of their own, apart from the note's.
    for (AutomationPoints& points : copy.expressionEvents)
        for (AutomationEvent& point : points)
            point.selected = false;
    return copy;
}

namespace {

template <class Notes, class Get>
TimeRange spanOfNotes(const Notes& notes, Get get)
{
    if (notes.empty())
        return TimeRange{};
    // Starts inside out so that the first note replaces both bounds. The latest end need not be
    // the last note's: notes over 0 to 4 and 1 to 2 give (0, 4).
    TimeRange range{INFINITY, -INFINITY};
    for (const auto& entry : notes) {
        const MidiNote& note = get(entry);
        range.start = std::min(range.start, note.timeStamp);
        range.end = std::max(range.end, note.endTime());
    }
    return range;
}

}  // namespace

TimeRange computeNotesTimeRange(const std::vector<std::shared_ptr<MidiNote>>& notes)
{
    return spanOfNotes(notes, [](const std::shared_ptr<MidiNote>& note) -> const MidiNote& { return *note; });
}

TimeRange computeNoteCopiesTimeRange(const std::vector<MidiNote>& notes)
{
    return spanOfNotes(notes, [](const MidiNote& note) -> const MidiNote& { return note; });
}

TimeRange computeAutomationTimeRange(const AutomationPoints& points)
{
    if (points.empty())
        return TimeRange{};
    TimeRange range{INFINITY, -INFINITY};
    for (const AutomationEvent& point : points) {
        range.start = std::min(range.start, point.timeStamp);
        range.end = std::max(range.end, point.timeStamp);
    }
    return range;
}

std::string formatBarBeatSixteenth(double beats)
{
    const auto bar = static_cast<int64_t>(std::floor(beats / 4.0)) + 1;
    const auto beat = static_cast<int64_t>(std::floor(std::fmod(beats, 4.0))) + 1;
    // The sixteenth is cut off, not rounded: 0.99 beats are 3.96 sixteenths, so the text is
    // "1.1.4" and not the next beat.
    const auto sixteenth = static_cast<int64_t>((beats - std::floor(beats)) * 4.0) + 1;
    return std::to_string(bar) + "." + std::to_string(beat) + "." + std::to_string(sixteenth);
}

std::vector<MidiNote> notesToPatternRows(const std::vector<MidiNote>& notes)
{
    constexpr int32_t kPatternRows = 24;
    std::vector<int32_t> keys;
    for (const MidiNote& note : notes)
        keys.push_back(note.noteNum);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<MidiNote> rows;
    for (const MidiNote& note : notes) {
        // Every key is in the sorted list, so its position there is its row: keys 64, 60, 64
        // become rows 1, 0, 1.
        const auto row =
            static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), note.noteNum) - keys.begin());
        // Skips the note instead of ending the loop, since a later note may have a lower key.
        if (row >= kPatternRows)
            continue;
        rows.push_back(note);
        rows.back().noteNum = row;
        rows.back().attributes[kAttrOctave] = 0.0;
    }
    return rows;
}
