// A MIDI clip: a region in beats, its notes held in a time-ordered timeline of note-on and
// note-off items, and up to 141 automation lanes. The processor plays copies of clips, the
// controller edits its own copies; both change only through edit actions, loading, thinning and
// whole-clip copies, so that the two copies stay identical item for item.
#pragma once

#include "source/Modules/Clips/AutomationDest.h"
#include "source/Modules/Clips/AutomationEvent.h"
#include "source/Modules/Clips/MidiNote.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct ClipEditAction;
class MidiFile;

class MidiClip
{
public:
    enum ItemKind : int32_t
    {
        kNoteOnItem = 0,
        kNoteOffItem = 1,
    };

    struct TimelineItem
    {
        int32_t kind = kNoteOnItem;
        std::shared_ptr<MidiNote> note;

        // The note's start for a note-on item, its end for a note-off item.
        double time() const { return kind == kNoteOnItem ? note->timeStamp : note->endTime(); }
    };

    using EditAction = ClipEditAction;

    // Whether applying an edit may grow a list. The processor's copies apply edits with Refused:
    // an insertion that has no room, a missing lane included, is refused instead of allocating.
    enum class Growth
    {
        Allowed,
        Refused,
    };

    static constexpr double kMinNoteLength = 1.0 / 3840.0;  // the finest edit step, beats
    static constexpr double kMaxContentEnd = 3996.0;        // every note ends by this beat

    double regionStartBeats = 0.0;
    double regionEndBeats = 4.0;
    double regionOffsetBeats = 0.0;
    std::vector<TimelineItem> timeline;
    TimelineItem movingItem;  // the spare item that moveTimelineItem uses
    std::array<std::unique_ptr<AutomationPoints>, kNumAutomationDests> lanes;

    MidiClip();
    // A copy owns new notes equal to the other clip's, keeps at least its room, and has no
    // selection.
    MidiClip(const MidiClip& other);
    MidiClip(MidiClip&& other) noexcept;
    MidiClip& operator=(const MidiClip& other);
    MidiClip& operator=(MidiClip&& other) noexcept;
    virtual ~MidiClip();

    // Applies one edit (see ClipEditAction); false, with clip and action untouched, for a record
    // that does not fit this clip.
    virtual bool applyEditAction(EditAction& action, Growth growth);
    // Removes every note; resets the region to 0..4 and frees the lanes (else empties them) on
    // request.
    virtual void clear(bool resetRegion, bool deleteLanes);

    void clearSelectionFlags();
    size_t noteCount() const { return timeline.size() / 2; }

    double regionLength() const { return regionEndBeats - regionStartBeats; }
    // The region offset as playback reads it: 0 unless it lies below the region's length.
    double effectiveRegionOffset() const
    {
        return regionOffsetBeats < regionLength() ? regionOffsetBeats : 0.0;
    }
    // Whether the two clips' regions play alike: same start, end and effective offset.
    bool hasSameRegionAs(const MidiClip& other) const
    {
        return regionStartBeats == other.regionStartBeats && regionEndBeats == other.regionEndBeats &&
               effectiveRegionOffset() == other.effectiveRegionOffset();
    }

    // Timeline upkeep.
    static bool isOrderedBefore(const TimelineItem& a, const TimelineItem& b);
    void sortTimeline();
    // Where the item at `index` belongs after its time or key changed: among the items before it
    // (earlier) or after it.
    size_t findNewItemIndex(size_t index, bool earlier) const;
    // Moves one item through the spare item; the timeline's length stays.
    void moveTimelineItem(size_t from, size_t to);
    // Position of the first item not ordered before `item` within [begin, end).
    size_t lowerBound(const TimelineItem& item, size_t begin, size_t end) const;

    // Lane lookups and values.
    int64_t findLaneEventIndex(int lane, double time, bool backward) const;
    // The lane's value at `time`; `hint` is a segment index the caller already knows (used when it
    // lies within the lane). An empty lane reads 0.5 when bipolar, else 0.
    double getAutomationValue(int lane, double time, int64_t hint, bool bipolar) const;
    bool laneHasPoints(int lane) const;
    // The latest time the content reaches: the last lane point or the last timeline item.
    double getContentEnd() const;

    // The clip object of the clip JSON; reading replaces the whole content. A value of the wrong
    // type throws the JSON library's error and leaves the clip empty.
    void toJson(nlohmann::json& out) const;
    void fromJson(const nlohmann::json& in);

    // Replaces the content by the notes and controller data of one track of a read MIDI file
    // whose notes are paired; `beatsPerTick` is 1 / ticks per quarter note.
    void fromMidiTrack(const MidiFile& file, int track, double beatsPerTick);
    // Appends the lane's values to a track of `file`, as controller `output` (0..127), channel
    // pressure (128) or pitch bend (129).
    void writeAutomationLaneToMidi(MidiFile& file, int track, int lane, int output, double swingAmount,
                                   double swingPeriod) const;

protected:
    // Appends a note-on and a note-off item for a note made by loading.
    void appendLoadedNote(std::shared_ptr<MidiNote> note);
    void reserveTimeline(size_t items);

private:
    void copyContentFrom(const MidiClip& other);
    // Copies the other clip's timeline item for item when every note-off item's note says where
    // its note-on item is; false, with the timeline empty, when one does not.
    bool copyTimelineInOrder(const MidiClip& other);
    void releaseTimeline();
};

// Appends one imported controller value to a lane: a hold point first where the value steps.
void addImportedLanePoint(MidiClip& clip, int lane, double time, double value);

// Removes from a lane the points that do not carry its shape, keeping every point up to
// `keepUntil` and every flagged (selected) point.
void compactAutomationLane(MidiClip& clip, int lane, double keepUntil);

// Older point lists of the clip JSON (arrays of point objects): expression lists with
// "localTimeStamp", lanes with "timeStamp".
void expressionPointFromJson(const nlohmann::json& array, AutomationPoints& points);
void automationPointFromJson(const nlohmann::json& array, AutomationPoints& points);
