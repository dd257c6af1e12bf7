// Applying one edit action to a clip. Every record is checked before anything changes: a kind,
// operation, index, attribute, list or lane that does not fit the clip, or a value that is not
// finite, refuses the whole record and leaves clip and record as they were. With Growth::Refused
// (the processor's copies, on the audio thread) nothing is allocated or freed: an insertion
// without room is refused, and a removal must leave its note in the record's holder.
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/MidiClip.h"

#include <cmath>

namespace {

using Action = ClipEditAction;
using Item = MidiClip::TimelineItem;

// Serves recorded and computed values alike: callers also pass sums and differences of finite
// numbers, since those can still overflow to infinity.
bool allFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A vector with size below capacity takes one more element without reallocating, which is what the
// fixed mode needs. When growth is allowed the answer is true even for a full list.
bool hasRoomFor(const std::vector<AutomationEvent>& points, bool fixed)
{
    return !fixed || points.size() < points.capacity();
}

bool isExpressionList(int32_t list)
{
    return list >= 0 && list < kNumNoteExpressions;
}

// A new index is either "find" or an existing position.
bool isValidNewIndex(uint64_t index, size_t count)
{
    // An index equal to count is refused because a moved item does not lengthen the timeline: with
    // 4 items the positions are 0 to 3.
    return index == Action::kFindIndex || index < count;
}

// Scales or shifts every point time of a resized note.
void moveExpressionTimes(MidiNote& note, double shift, double scale, bool scaling)
{
    // Point times count from the note's start. For a note going from length 2 to 3, a point at 1.0
    // lands on 1.5 when scaled by 1.5, or on 2.0 when shifted by 1.
    for (AutomationPoints& points : note.expressionEvents)
        for (AutomationEvent& point : points)
            point.timeStamp = scaling ? point.timeStamp * scale : point.timeStamp + shift;
}

// Lives for one record: apply() picks a handler by kind, and the handler works directly on the
// clip and the record. On success the record may come back changed, with the indices used or with
// the displaced note or points, so the caller must keep it if the edit is to be reversed.
class EditApplier
{
public:
    EditApplier(MidiClip& clip, Action& action, MidiClip::Growth growth)
        : clip_(clip), a_(action), fixed_(growth == MidiClip::Growth::Refused), items_(clip.timeline.size())
    {}

    // Four kinds share noteField(), which switches on the kind again. An unknown kind is refused
    // like a bad index.
    bool apply()
    {
        switch (a_.kind) {
        case Action::kRegion:
            return region();
        case Action::kInsertNote:
            return insertNote();
        case Action::kRemoveNote:
            return removeNote();
        case Action::kMute:
        case Action::kRecordState:
        case Action::kAttribute:
        case Action::kStrumType:
            return noteField();
        case Action::kLength:
            return resize();
        case Action::kMove:
            return move();
        case Action::kExpressionPoint:
            return expressionPoint();
        case Action::kExpressionList:
            return expressionList();
        case Action::kAutomationPoint:
            return automationPoint();
        case Action::kAutomationLane:
            return automationLane();
        default:
            return false;
        }
    }

private:
    // The timeline keeps owning the note. Both items of a pair point to the same note, so an edit
    // of a note's fields can name either of them.
    MidiNote* noteAt(uint64_t index) const
    {
        return index < items_ ? clip_.timeline[index].note.get() : nullptr;
    }

    // The note-on and note-off items of one note, the note-on first.
    bool isNotePair(uint64_t on, uint64_t off) const
    {
        // Only `off` is compared with the item count: once on < off holds, `on` is in range too.
        if (on >= off || off >= items_)
            return false;
        const Item& a = clip_.timeline[on];
        const Item& b = clip_.timeline[off];
        return a.kind == MidiClip::kNoteOnItem && b.kind == MidiClip::kNoteOffItem && a.note == b.note;
    }

    bool region()
    {
        // One value that is not finite keeps all three old region values.
        if (!allFinite({a_.regionStart, a_.regionEnd, a_.regionOffset}))
            return false;
        clip_.regionStartBeats = a_.regionStart;
        clip_.regionEndBeats = a_.regionEnd;
        clip_.regionOffsetBeats = a_.regionOffset;
        return true;
    }

    bool insertNote()
    {
        // The note is moved out of the holder, so a successful insertion leaves the holder empty,
        // the state removeNote() demands in fixed mode.
        if (!a_.holder || !a_.holder->note)
            return false;
        const MidiNote& note = *a_.holder->note;
        if (!allFinite({note.timeStamp, note.length}))
            return false;
        // Two items go in, one by one. With 6 items and a capacity of 7 the second insertion would
        // reallocate, so that case is refused before the first.
        if (fixed_ && items_ + 2 > clip_.timeline.capacity())
            return false;
        // newOffIndex counts positions in the timeline that already holds the note-on, so its
        // limit is one higher: with 4 items, 4 and 5 append the pair. If either index is beyond
        // its limit, both are searched for.
        const bool find = a_.newIndex > items_ || a_.newOffIndex > items_ + 1;
        // An equal index would push the note-on to the right and put the note-off in front of it.
        if (!find && a_.newOffIndex <= a_.newIndex)
            return false;
        // After these moves the two timeline items own the note and the record does not.
        std::shared_ptr<MidiNote> shared = std::move(a_.holder->note);
        Item on{MidiClip::kNoteOnItem, shared};
        Item off{MidiClip::kNoteOffItem, std::move(shared)};
        auto& timeline = clip_.timeline;
        if (find) {
            a_.newIndex = clip_.lowerBound(on, 0, items_);
            timeline.insert(timeline.begin() + static_cast<std::ptrdiff_t>(a_.newIndex), std::move(on));
            // The search starts just behind the new note-on, so the note-off cannot come before it
            // however short the note is. Both indices found are written to the record.
            a_.newOffIndex = clip_.lowerBound(off, a_.newIndex + 1, items_ + 1);
        } else {
            timeline.insert(timeline.begin() + static_cast<std::ptrdiff_t>(a_.newIndex), std::move(on));
        }
        timeline.insert(timeline.begin() + static_cast<std::ptrdiff_t>(a_.newOffIndex), std::move(off));
        return true;
    }

    bool removeNote()
    {
        const uint64_t on = a_.itemIndex;
        const uint64_t off = a_.offIndex;
        if (!isNotePair(on, off))
            return false;
        // On the audio thread the note must outlive the erase in the record's empty holder.
        if (fixed_ && (!a_.holder || a_.holder->note))
            return false;
        MidiNote& note = *clip_.timeline[on].note;
        // The indices are reset before the items go, so a note kept in the holder carries no
        // position from the timeline it left.
        note.noteIndex = note.onItemIndex = note.offItemIndex = -1;
        if (a_.holder)
            a_.holder->note = clip_.timeline[on].note;
        // The later item goes first. Erasing `on` first would shift the note-off down by one and
        // make `off` point at its neighbour.
        clip_.timeline.erase(clip_.timeline.begin() + static_cast<std::ptrdiff_t>(off));
        clip_.timeline.erase(clip_.timeline.begin() + static_cast<std::ptrdiff_t>(on));
        LoadedNotes::noteLetGo();
        return true;
    }

    // These edits change a field in place and move no timeline item.
    bool noteField()
    {
        MidiNote* note = noteAt(a_.itemIndex);
        if (!note)
            return false;
        switch (a_.kind) {
        case Action::kMute:
            note->muted = a_.integer != 0;
            break;
        case Action::kRecordState:
            note->recordState = a_.integer;
            break;
        case Action::kStrumType:
            note->strumType = a_.integer;
            break;
        default:
            // Only kAttribute gets here, as apply() sends no other kind beyond the three above.
            // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
            if (a_.number < 0 || a_.number >= kNumNoteAttributes || !std::isfinite(a_.value))
                return false;
            note->attributes[static_cast<size_t>(a_.number)] = a_.value;
            break;
        }
        return true;
    }

    // The item named decides which edge moves. A note at 2 with length 1 resized to 1.5 starts at
    // 1.5 and still ends at 3 through its note-on, or stays at 2 and ends at 3.5 through its
    // note-off.
    bool resize()
    {
        const uint64_t index = a_.itemIndex;
        MidiNote* note = noteAt(index);
        if (!note || !std::isfinite(a_.length) || !isValidNewIndex(a_.newIndex, items_))
            return false;
        const double newLength = a_.length;
        const double oldLength = note->length;
        const double change = newLength - oldLength;
        const bool atStart = clip_.timeline[index].kind == MidiClip::kNoteOnItem;
        // Taken before the note changes, because it decides below in which direction the item
        // travels.
        const double oldTime = clip_.timeline[index].time();
        const double newTime = atStart ? note->timeStamp - change : note->endTime() + change;
        if (!allFinite({change, newTime}))
            return false;
        if (atStart)
            note->timeStamp = newTime;
        note->length = newLength;
        placeItem(index, a_.newIndex, newTime <= oldTime);
        // A zero old length has no ratio, so 1 is used. A tiny old length can make the ratio
        // infinite; scaling is then dropped, and a moved start shifts the points instead.
        const double scale = oldLength != 0.0 ? newLength / oldLength : 1.0;
        const bool scaling = a_.integer != 0 && std::isfinite(scale);
        // Moving the end without scaling leaves the points alone. When the start moves from 2 to
        // 1.5, a point at local time 1 shifts to 1.5 and so stays at beat 3.
        if (scaling || atStart)
            moveExpressionTimes(*note, change, scale, scaling);
        return true;
    }

    // Moves the item at `from` to `given`, or, when that is "find", to where it belongs; writes
    // the index used into `given`.
    void placeItem(uint64_t from, uint64_t& given, bool earlier)
    {
        // The note must already hold its new time and key, since the search places the item by
        // them.
        const size_t to = given == Action::kFindIndex ? clip_.findNewItemIndex(from, earlier) : given;
        clip_.moveTimelineItem(from, to);
        given = to;
    }

    // Moves both edges in two steps, each with its own timeline move, and ends with the original
    // length.
    bool move()
    {
        const uint64_t on = a_.itemIndex;
        const uint64_t off = a_.offIndex;
        if (!isNotePair(on, off) || !std::isfinite(a_.time))
            return false;
        if (!isValidNewIndex(a_.newIndex, items_) || !isValidNewIndex(a_.newOffIndex, items_))
            return false;
        MidiNote& note = *clip_.timeline[on].note;
        const double start = a_.time;
        const int32_t key = a_.integer;
        const double oldStart = note.timeStamp;
        const double length = note.length;
        // The sum is tested because two finite numbers can overflow, and a length that is not
        // finite fails here as well.
        if (!std::isfinite(start + length))
            return false;
        const bool earlier = start != oldStart ? start < oldStart : key <= note.noteNum;
        // Moves only the start and keeps the end. From start 2, length 1 to start 1, the length
        // becomes 2 for a moment; moveOff then brings the end from 3 to 2 and the length back to
        // 1.
        const auto moveOn = [&] {
            const double oldTime = note.timeStamp;
            const bool down = start < oldTime || (start == oldTime && key <= note.noteNum);
            note.timeStamp = start;
            note.length -= start - oldTime;
            note.noteNum = key;
            placeItem(on, a_.newIndex, down);
        };
        // Uses the length saved before either step, as note.length may be stretched by now.
        const auto moveOff = [&] {
            const double oldTime = note.endTime();
            const double end = start + length;
            const bool down = end < oldTime || (end == oldTime && key <= note.noteNum);
            note.length += end - oldTime;
            note.noteNum = key;
            placeItem(off, a_.newOffIndex, down);
        };
        // The leading edge goes first. The length then never turns negative in between, as it
        // would if the start went from 2 to 4 before the end at 3 did. The first move also shifts
        // only items outside the pair, so the index of the second item stays valid.
        if (earlier) {
            moveOn();
            moveOff();
        } else {
            moveOff();
            moveOn();
        }
        return true;
    }

    // Inserts, removes or sets one point of a list; false when the index or values do not fit.
    bool editPoint(AutomationPoints& points)
    {
        const uint64_t index = a_.pointIndex;
        switch (a_.operation) {
        case Action::kInsertPoint:
            // An index equal to the size appends.
            if (index > points.size() || !allFinite({a_.time, a_.value, a_.curve}) ||
                !hasRoomFor(points, fixed_))
                return false;
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(index),
                          AutomationEvent{a_.time, a_.value, a_.curve, false});
            return true;
        case Action::kRemovePoint:
            if (index >= points.size())
                return false;
            // Erasing keeps the vector's storage, so this is allowed in fixed mode too.
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
        case Action::kSetPoint:
            if (index >= points.size() || !allFinite({a_.time, a_.value, a_.curve}))
                return false;
            // Only these three members are set; the event's fourth member keeps its value, whereas
            // an insertion sets it to false.
            points[index].timeStamp = a_.time;
            points[index].value = a_.value;
            points[index].curve = a_.curve;
            return true;
        default:
            return false;
        }
    }

    bool expressionPoint()
    {
        MidiNote* note = noteAt(a_.itemIndex);
        if (!note || !isExpressionList(a_.number))
            return false;
        const auto list = static_cast<size_t>(a_.number);
        // A list never made has no points and no room: only an insertion may make it.
        if (fixed_ && !note->expressionEvents.made(list))
            return false;
        return editPoint(note->expressionEvents.edit(list));
    }

    bool expressionList()
    {
        MidiNote* note = noteAt(a_.itemIndex);
        if (!note || !isExpressionList(a_.number) || !a_.points)
            return false;
        const auto number = static_cast<size_t>(a_.number);
        // Without the list, the note takes the record's (the record keeps none when nothing may
        // be allocated, else an empty list for its undo).
        if (note->expressionEvents.adopt(number, a_.points)) {
            if (!fixed_)
                a_.points = std::make_unique<AutomationPoints>();
            return true;
        }
        AutomationPoints& list = *note->expressionEvents.madeList(number);
        // Swapping exchanges the buffers without allocating and leaves the old points in the
        // record, so applying it again restores them. The address test skips a list that would be
        // swapped with itself.
        if (&list != a_.points.get())
            list.swap(*a_.points);
        return true;
    }

    bool automationPoint()
    {
        if (!isAutomationDest(a_.number))
            return false;
        auto& lane = clip_.lanes[static_cast<size_t>(a_.number)];
        if (!lane) {
            // The values are tested here, ahead of editPoint(), so that a refused record does not
            // leave an empty new lane behind.
            if (a_.operation != Action::kInsertPoint || fixed_ || a_.pointIndex != 0 ||
                !allFinite({a_.time, a_.value, a_.curve}))
                return false;
            lane = std::make_unique<AutomationPoints>();
        }
        return editPoint(*lane);
    }

    // Exchanges the clip's lane with the record's. Without points in the record, the lane moves
    // into it; without a lane, the record's becomes the lane; with both, the contents swap.
    // Nothing is allocated, and a second application reverses the first.
    bool automationLane()
    {
        if (!isAutomationDest(a_.number))
            return false;
        auto& lane = clip_.lanes[static_cast<size_t>(a_.number)];
        if (!a_.points)
            a_.points = std::move(lane);
        else if (!lane)
            lane = std::move(a_.points);
        else if (lane.get() != a_.points.get())
            lane->swap(*a_.points);
        return true;
    }

    MidiClip& clip_;
    Action& a_;
    bool fixed_;
    // The item count before the edit; it is not updated while a handler inserts or erases.
    size_t items_;
};

}  // namespace

bool MidiClip::applyEditAction(EditAction& action, Growth growth)
{
    return EditApplier(*this, action, growth).apply();
}
