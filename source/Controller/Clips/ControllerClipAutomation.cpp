// The controller clip's automation edits, the edits of the whole clip (wrap, double, scale) and
// the capture of the macros' values into their lanes.
// A point edit travels as one point action; a lane whose storage grew, and any lane replaced as a
// whole, travels as a copy with the room of the controller's lane, so that the processor's copy
// can take the next point edits without growing.
#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using Action = ClipEditAction;

// A point as the edits here create it: curve 0.5 and not selected.
AutomationEvent newPoint(double time, double value)
{
    return AutomationEvent{time, value, 0.5, false};
}

}  // namespace

// Whether an edit of this lane must also correct selectedAutomationPoints. The list holds plain
// indices into the selected lane, so an edit that shifts points there would leave it naming the
// wrong ones.
bool ControllerClipBase::keepsPointSelection(int32_t lane, bool inserting) const
{
    // The recording clip's lanes grow while it records; its points are never selected.
    return lane == selectedAutomationLane && !(inserting && slotIndex_ == kRecordingClipSlot);
}

void ControllerClipBase::sendLane(int32_t lane)
{
    if (!sender_)
        return;
    // A lane that does not exist travels as null, which is how removeAutomationLane passes on the
    // removal.
    const auto& points = lanes[size_t(lane)];
    EditAction action = addressed(Action::automationLane(
        lane, points ? std::make_unique<AutomationPoints>(copyPoints(*points)) : nullptr));
    // When the sender does not take the action, the whole clip is sent instead, so the edit still
    // reaches the processor.
    if (!sender_->sendClipEditAction(action))
        sendClipLoadData(false, true);
}

// Returns the index of the new point, or -1 when nothing changed. The index is taken as given: a
// caller has to pick the one that fits the time, as captureMacroValues does by counting the points
// up to its time.
int64_t ControllerClipBase::insertAutomationEvent(int32_t lane, uint64_t index, double time, double value)
{
    if (!isAutomationDest(lane))
        return -1;
    const AutomationPoints* points = lanes[size_t(lane)].get();
    const size_t count = points ? points->size() : 0;
    if (index > count || (!points && index != 0))
        return -1;
    // Only an exact repeat is refused. Two points at one time with different values are allowed;
    // they make a jump.
    if (points && std::any_of(points->begin(), points->end(), [&](const AutomationEvent& p) {
            return p.timeStamp == time && p.value == value;
        }))
        return -1;
    // The room has to be read before the edit, since the edit may reallocate the lane or create
    // it. With 8 points in room for 8, the ninth grows the storage and the whole lane is sent;
    // with room for 16, only the point is. A new lane starts from room 0 and so goes whole.
    const size_t room = points ? points->capacity() : 0;
    EditAction action =
        addressed(Action::automationPoint(Action::kInsertPoint, lane, index, newPoint(time, value)));
    if (!applyEditAction(action, Growth::Allowed))
        return -1;
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    // Selected points at or behind the new one move up by one: inserting at 2 turns the selection
    // 1, 2, 5 into 1, 3, 6.
    if (keepsPointSelection(lane, true))
        for (int64_t& selected : selectedAutomationPoints)
            if (selected >= int64_t(index))
                ++selected;
    if (lanes[size_t(lane)]->capacity() == room)
        sendEdit(action);
    else
        sendLane(lane);
    return int64_t(index);
}

// Puts the replacement in place of the points from first up to, but not including, end. An empty
// range only inserts and an empty replacement only removes; when both are empty, nothing changes
// and the result is false. A lane that does not exist yet accepts just the range 0 to 0 with at
// least one point.
bool ControllerClipBase::replaceAutomationEvents(int32_t lane, uint64_t first, uint64_t end,
                                                 const AutomationPoints& replacement)
{
    if (!isAutomationDest(lane))
        return false;
    auto& points = lanes[size_t(lane)];
    if (points) {
        if (first > points->size() || end > points->size() || end < first ||
            (first == end && replacement.empty()))
            return false;
    } else if (first != 0 || end != 0 || replacement.empty()) {
        return false;
    }
    if (!points)
        points = std::make_unique<AutomationPoints>();
    points->erase(points->begin() + std::ptrdiff_t(first), points->begin() + std::ptrdiff_t(end));
    points->insert(points->begin() + std::ptrdiff_t(first), replacement.begin(), replacement.end());
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    if (keepsPointSelection(lane, true)) {
        // Replaced points leave the selection first; then those behind the range shift by the
        // difference in count. Replacing 2 to 5 with one point gives a shift of 1 - 3 = -2, so a
        // selected 6 becomes 4.
        std::erase_if(selectedAutomationPoints,
                      [&](int64_t i) { return i >= int64_t(first) && i < int64_t(end); });
        const int64_t shift = int64_t(replacement.size()) - int64_t(end - first);
        for (int64_t& selected : selectedAutomationPoints)
            if (selected >= int64_t(end))
                selected += shift;
    }
    sendLane(lane);
    return true;
}

bool ControllerClipBase::setAutomationEvent(int32_t lane, uint64_t index, double time, double value)
{
    if (!isAutomationDest(lane) || !lanes[size_t(lane)] || index >= lanes[size_t(lane)]->size())
        return false;
    // Refers into the lane's storage, so it is read only before the action is applied.
    const AutomationEvent& point = (*lanes[size_t(lane)])[index];
    if (point.timeStamp == time && point.value == value)
        return false;
    // The action carries a whole point, so the curve is passed along to survive a move. The point
    // keeps its index, which is why no selected index is corrected here.
    EditAction action = addressed(Action::automationPoint(Action::kSetPoint, lane, index,
                                                          AutomationEvent{time, value, point.curve, false}));
    if (!applyEditAction(action, Growth::Allowed))
        return false;
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendEdit(action);
    return true;
}

bool ControllerClipBase::setAutomationEventCurve(int32_t lane, uint64_t index, double curve)
{
    if (!isAutomationDest(lane) || !lanes[size_t(lane)] || index >= lanes[size_t(lane)]->size())
        return false;
    const AutomationEvent& point = (*lanes[size_t(lane)])[index];
    if (point.curve == curve)
        return false;
    // Time and value are repeated from the present point, because the action sets all of it and
    // not just the curve.
    EditAction action = addressed(Action::automationPoint(
        Action::kSetPoint, lane, index, AutomationEvent{point.timeStamp, point.value, curve, false}));
    return applyAndSend(action, kAutomationChanged, true);
}

bool ControllerClipBase::removeAutomationEvent(int32_t lane, uint64_t index)
{
    if (!isAutomationDest(lane) || !lanes[size_t(lane)] || index >= lanes[size_t(lane)]->size())
        return false;
    // The selection is corrected while the index still names the point to be removed. The point
    // itself leaves the selection, and those behind it move down: removing 3 turns 1, 5 into 1, 4.
    if (keepsPointSelection(lane, false)) {
        const auto found =
            std::find(selectedAutomationPoints.begin(), selectedAutomationPoints.end(), int64_t(index));
        if (found != selectedAutomationPoints.end()) {
            (*lanes[size_t(lane)])[index].selected = false;
            selectedAutomationPoints.erase(found);
            changed(kAutomationSelectionChanged);
        }
        for (int64_t& selected : selectedAutomationPoints)
            if (selected > int64_t(index))
                --selected;
    }
    // Removing the last point removes the lane, so that no empty lane is left behind. That call
    // announces and sends the change itself, hence the early return.
    if (lanes[size_t(lane)]->size() == 1) {
        removeAutomationLane(lane);
        return true;
    }
    EditAction action =
        addressed(Action::automationPoint(Action::kRemovePoint, lane, index, AutomationEvent{}));
    if (!applyEditAction(action, Growth::Allowed))
        return false;
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendEdit(action);
    return true;
}

void ControllerClipBase::setAutomationLane(int32_t lane, const AutomationPoints& points)
{
    if (!isAutomationDest(lane))
        return;
    // The selected indices refer to the old points, so they go before the contents are replaced.
    if (lane == selectedAutomationLane)
        clearAutomationEventSelection();
    auto& own = lanes[size_t(lane)];
    if (!own)
        own = std::make_unique<AutomationPoints>();
    // Assigning into the existing vector keeps its room when that suffices, which leaves space for
    // later point edits.
    own->assign(points.begin(), points.end());
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendLane(lane);
}

// Takes over the caller's storage together with its room, instead of copying the points into the
// lane's own.
void ControllerClipBase::setAutomationLane(int32_t lane, AutomationPoints&& points)
{
    if (!isAutomationDest(lane))
        return;
    if (lane == selectedAutomationLane)
        clearAutomationEventSelection();
    for (AutomationEvent& point : points)
        point.selected = false;
    lanes[size_t(lane)] = std::make_unique<AutomationPoints>(std::move(points));
    // A moved-from vector has no guaranteed content; this leaves the caller's list empty for
    // certain.
    points = AutomationPoints();
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendLane(lane);
}

void ControllerClipBase::removeAutomationLane(int32_t lane)
{
    if (!isAutomationDest(lane))
        return;
    if (lane == selectedAutomationLane)
        clearAutomationEventSelection();
    lanes[size_t(lane)].reset();
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendLane(lane);
}

// --- the whole clip ----------------------------------------------------------------------------

namespace {

// Wraps one lane's points within the region [r0, r1) by `amount` (see wrapNotesInRegion).
void wrapLane(AutomationPoints& pts, double r0, double r1, double amount, double f, double g, double u)
{
    // Here f, g and u are the lane's values at r0, at r1 and at r0 + amount, taken before anything
    // moved. After the wrap the region starts with u, reaches g at r1 - amount, jumps to f there
    // and ends with u. With a region of 0 to 4 and an amount of 1, a point at 2 moves to 1 and one
    // at 0.5 to 3.5.
    const double d = r1 - r0;
    auto insertAt = [&pts](size_t index, double time, double value) {
        pts.insert(pts.begin() + std::ptrdiff_t(index), newPoint(time, value));
    };
    const auto firstAtOrAfter = [&pts](double time) {
        return size_t(std::lower_bound(pts.begin(), pts.end(), time,
                                       [](const AutomationEvent& p, double t) { return p.timeStamp < t; }) -
                      pts.begin());
    };
    // The points from a up to b lie within the region, with r0 included and r1 not. Each insertion
    // into this run below also has to advance b.
    size_t a = firstAtOrAfter(r0);
    size_t b = firstAtOrAfter(r1);
    // No point lies inside, so the region is a single stretch from f to g. If both are equal,
    // wrapping changes nothing; otherwise the stretch is cut in two. For 0 to 4, amount 1, f 0, g
    // 4 and u 1, the points are (0,0), (0,1), (3,4), (3,0), (4,1) and, unless a point already
    // stands at 4, (4,4).
    if (a == b) {
        if (f == g)
            return;
        // Looked up before the insertions, which would move the point away from index a.
        const bool endPointFollows = a < pts.size() && pts[a].timeStamp == r1;
        size_t at = a;
        for (const auto& [time, value] :
             {std::pair{r0, f}, {r0, u}, {r1 - amount, g}, {r1 - amount, f}, {r1, u}})
            insertAt(at++, time, value);
        if (!endPointFollows)
            insertAt(at, r1, g);
        return;
    }
    // The seam where the end meets the start again: the value the region ends with, then the one
    // it starts with. A point already at the start carries the second.
    if (pts[a].timeStamp > r0) {
        insertAt(a, r0, f);
        ++b;
    }
    // This goes in ahead of the point with f, so that after the move g comes first at r1 - amount
    // and the jump to f follows it.
    if (f != g) {
        insertAt(a, r0, g);
        ++b;
    }
    // The points that leave at the start come back at the end: the run turns at the first of
    // the points that stay.
    size_t turn = a;
    while (turn < b && pts[turn].timeStamp < r0 + amount)
        ++turn;
    // Each of the two runs keeps its inner order, so a single rotation sorts them again. In a
    // region of 0 to 4 with amount 1, the times 0, 0.5, 2, 3 become 3, 3.5, 1, 2 and, rotated at
    // the third, 1, 2, 3, 3.5.
    for (size_t i = a; i < b; ++i) {
        pts[i].timeStamp -= amount;
        if (pts[i].timeStamp < r0)
            pts[i].timeStamp += d;
    }
    std::rotate(pts.begin() + std::ptrdiff_t(a), pts.begin() + std::ptrdiff_t(turn),
                pts.begin() + std::ptrdiff_t(b));
    // The region now has to open with u. Where something precedes it, a point with f goes in
    // front, so that the stretch leading up to r0 keeps its old end value.
    if (pts[a].timeStamp != r0) {
        insertAt(a, r0, u);
        ++b;
        if (u != f && r0 > 0.0) {
            insertAt(a, r0, f);
            ++b;
        }
    } else if (pts[a].value != f) {
        insertAt(a, r0, f);
        ++b;
    }
    // The same at the end: the region closes with u, and where points follow, g comes after it so
    // that the stretch behind r1 starts as before. When the lane ends with the region, a closing
    // point is added only if the last value is not u.
    if (b < pts.size() && pts[b].timeStamp != r1) {
        insertAt(b, r1, u);
        if (u != g)
            insertAt(b + 1, r1, g);
    } else if (b < pts.size() && pts[b].value != u) {
        insertAt(b, r1, u);
    } else if (b == pts.size() && pts.back().value != u) {
        insertAt(b, r1, u);
    }
    // Points at the seams that repeat their neighbours' value carry nothing.
    for (size_t i = 0; i < pts.size();) {
        // Only points at the three seam times are considered, so level points elsewhere stay. The
        // index stands still after a removal because the next point has slid into its place; a
        // lane's only point is never removed.
        const double t = pts[i].timeStamp;
        const double v = pts[i].value;
        bool redundant = false;
        if (t == r0 || t == r1 - amount || t == r1) {
            if (i == 0)
                redundant = pts.size() > 1 && pts[1].value == v;
            else if (i + 1 == pts.size())
                redundant = pts[i - 1].value == v;
            else
                redundant = pts[i - 1].value == v && pts[i + 1].value == v;
        }
        if (redundant)
            pts.erase(pts.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

}  // namespace

// Rotates the region's content towards its start by amount, in beats; what leaves at the start
// returns at the end. In a region of 4 to 8 with amount 1, a note at 4.5 goes to 7.5 and one at 6
// to 5. A note's start decides, and its length stays.
void ControllerClipBase::wrapNotesInRegion(double amount)
{
    const double r0 = regionStartBeats;
    const double r1 = regionEndBeats;
    const double d = r1 - r0;
    // Amounts of zero or less, or of the region's length or more, are refused; written this way,
    // the test also refuses a NaN.
    if (!(amount > 0.0 && amount < d))
        return;
    for (const NoteRef& note : noteList_)
        if (note->timeStamp >= r0 && note->timeStamp < r1) {
            note->timeStamp -= amount;
            if (note->timeStamp < r0)
                note->timeStamp += d;
        }
    for (int32_t lane = 0; lane < kNumAutomationDests; ++lane) {
        if (!laneHasPoints(lane))
            continue;
        const bool bipolar = isBipolarLane(lane);
        // All three values must be read before wrapLane moves the points they are computed from.
        const double f = getAutomationValue(lane, r0, -1, bipolar);
        const double g = getAutomationValue(lane, r1, -1, bipolar);
        const double u = getAutomationValue(lane, r0 + amount, -1, bipolar);
        for (AutomationEvent& point : *lanes[size_t(lane)])
            point.selected = false;
        wrapLane(*lanes[size_t(lane)], r0, r1, amount, f, g, u);
    }
    // The times were changed in place, so the timeline is put back in order before the note list
    // is rebuilt.
    sortTimeline();
    rebuildNoteList();
    changed(kNotesChanged);
    changed(kAutomationChanged);
    fitDisplayLengthToContent();
    sendClipLoadData(false, true);
}

// Returns false for an unknown action or when the result would pass kMaxContentEnd. The limits are
// checked before the first change, so a refused action leaves the clip as it was.
bool ControllerClipBase::processEntireClipAction(EntireClipAction action)
{
    if (action == EntireClipAction::DoubleEntireClip) {
        // Kept as a local value so that every copy moves by the same distance, even if the display
        // length changes during the insertions.
        const double shift = displayLength;
        // The copy must end where a clip can still hold it.
        if (getContentEnd() + shift > kMaxContentEnd || regionEndBeats * 2.0 > kMaxContentEnd)
            return false;
        // The notes are copied first, because insertNote changes the list that this loop walks.
        std::vector<MidiNote> copies;
        copies.reserve(noteList_.size());
        for (const NoteRef& note : noteList_) {
            copies.push_back(*note);
            copies.back().timeStamp += shift;
        }
        for (const MidiNote& note : copies)
            insertNote(note, false);
        for (int32_t lane = 0; lane < kNumAutomationDests; ++lane) {
            if (!laneHasPoints(lane))
                continue;
            AutomationPoints& points = *lanes[size_t(lane)];
            // The originals are read from a copy, since appending to the lane may move its
            // storage.
            const AutomationPoints before = points;
            auto append = [&](double time, double value) {
                if (std::none_of(points.begin(), points.end(), [&](const AutomationEvent& p) {
                        return p.timeStamp == time && p.value == value;
                    }))
                    points.push_back(newPoint(time, value));
            };
            // The second half must not slide from the last value to the first, so the last is held
            // up to the seam and the first set there. With a length of 4, the points (1, 0.2), (3,
            // 0.8) gain (4, 0.8), (4, 0.2), then the copies (5, 0.2), (7, 0.8). A point already at
            // the seam is not added twice.
            if (before.size() >= 2 && before.back().value != before.front().value) {
                if (before.back().timeStamp != shift)
                    append(shift, before.back().value);
                if (before.front().timeStamp > 0.0)
                    append(shift, before.front().value);
            }
            for (const AutomationEvent& point : before)
                append(point.timeStamp + shift, point.value);
        }
        changed(kAutomationChanged);
        setRegionEnd(regionEndBeats * 2.0, false, true, false);
        fitDisplayLengthToContent();
    } else if (action == EntireClipAction::ScaleEntireClip200 ||
               action == EntireClipAction::ScaleEntireClip50) {
        const double factor = action == EntireClipAction::ScaleEntireClip200 ? 2.0 : 0.5;
        if (getContentEnd() * factor > kMaxContentEnd || regionEndBeats * factor > kMaxContentEnd)
            return false;
        // Starts, lengths and the times of expression points scale together; the values stay.
        for (const NoteRef& note : noteList_) {
            note->timeStamp *= factor;
            note->length *= factor;
            for (AutomationPoints& points : note->expressionEvents)
                for (AutomationEvent& point : points)
                    point.timeStamp *= factor;
        }
        for (auto& lane : lanes)
            if (lane)
                for (AutomationEvent& point : *lane)
                    point.timeStamp *= factor;
        sortTimeline();
        rebuildNoteList();
        changed(kNotesChanged);
        changed(kAutomationChanged);
        // Each result goes into its own variable: calls joined directly by || would stop at the
        // first true and skip the remaining setters.
        const bool start = setRegionStart(regionStartBeats * factor, false, false);
        const bool end = setRegionEnd(regionEndBeats * factor, false, false, false);
        const bool offset = setRegionOffset(regionOffsetBeats * factor, false, false);
        validateRegion(start || end || offset);
        fitDisplayLengthToContent();
    } else {
        return false;
    }
    sendClipLoadData(false, true);
    return true;
}

// --- capturing the macros --------------------------------------------------------------------------

namespace {

// One point a capture puts into a macro lane, and whether it went in.
struct CapturedMacroPoint
{
    int32_t lane = 0;
    // The place found when the capture was made. It also holds for undo and redo, as the history
    // brings the lane back to the same state first.
    uint64_t index = 0;
    double value = 0.0;
    bool inserted = false;
};

}  // namespace

void ControllerClipBase::captureMacroValues(const std::array<bool, kNumMacroLanes>& enabled,
                                            const std::array<double, kNumMacroLanes>& values,
                                            UndoManager* undo)
{
    // The points go to the start of the time selection, or to beat 0 when there is no valid one.
    const double time =
        timeSelection.start >= 0.0 && timeSelection.start <= timeSelection.end ? timeSelection.start : 0.0;
    // Shared by both functions below, because redo records in it which points went in and undo
    // reads that.
    auto points = std::make_shared<std::vector<CapturedMacroPoint>>();
    for (int32_t m = 0; m < kNumMacroLanes; ++m) {
        if (!enabled[size_t(m)])
            continue;
        const int32_t lane = kFirstMacroLane + m;
        // Counts the points up to and including the time, so the new one lands behind those at the
        // same time: for 0, 2, 2, 5 and time 2 the index is 3.
        uint64_t k = 0;
        if (const auto& list = lanes[size_t(lane)])
            while (k < list->size() && (*list)[k].timeStamp <= time)
                ++k;
        points->push_back({lane, k, values[size_t(m)], false});
    }
    // The clip outlives its undo history (both are the controller's).
    auto clearRule = [this](int32_t lane) {
        if (isMacroAutomationShown(false) || selectedAutomationLane == lane)
            clearAutomationEventSelection();
    };
    auto redo = [this, points, time, clearRule] {
        for (CapturedMacroPoint& point : *points) {
            clearRule(point.lane);
            // An identical point makes this -1. The capture then counts as not inserted, and undo
            // leaves the point that was already there.
            const int64_t at = insertAutomationEvent(point.lane, point.index, time, point.value);
            point.inserted = at >= 0;
            if (point.inserted && !isMacroAutomationShown(false) &&
                selectedLane == LaneTab{LaneKind::Automation, point.lane}) {
                // The lane is selected before its point, since the point selection refers to the
                // selected lane.
                selectAutomationLane(point.lane);
                const int64_t indices[] = {at};
                reselectAutomationPoints(point.lane, indices);
            }
            changed(kLanesChanged);
        }
    };
    auto undoCapture = [this, points, clearRule] {
        for (const CapturedMacroPoint& point : *points) {
            clearRule(point.lane);
            if (point.inserted)
                removeAutomationEvent(point.lane, point.index);
            changed(kLanesChanged);
        }
    };
    // With a history, the step is performed and kept for undo; without one, it is performed once
    // and dropped.
    auto step = std::make_unique<UndoManager::LambdaAction>(std::move(redo), std::move(undoCapture));
    if (undo)
        undo->performAndAdd(std::move(step));
    else
        step->perform();
}
