// The lanes' edits: note attributes, note expressions and automation points, each an undo step.
#include "source/GUI/PianoRoll/AutomationLaneController.h"

#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

using Kind = ControllerClipBase::LaneKind;
// The curve limits keep a segment's curve strictly between 0 and 1. A drag can come as near as
// 1e-12 to the lower end but does not reach either end exactly.
constexpr double kMaxCurve = 0.999999999998;
constexpr double kMinCurve = 1e-12;
// The latest time an automation point may take, in the same units as the points' time stamps.
// Adding a point and moving a selection both hold times to 0..3996, while points on a note are
// bounded by the note's length instead.
constexpr double kLastBeat = 3996.0;

// Both curve drags pass their result through here, so a start of 0.5 with a delta of 0.7 gives
// 0.999999999998 rather than 1.2. A NaN would fail both comparisons and come back unchanged, which
// is why the callers reject a delta that isn't finite first.
double clampCurve(double curve)
{
    return curve > kMaxCurve ? kMaxCurve : (curve < kMinCurve ? kMinCurve : curve);
}

// Lane snapshots drop the selected flags because the selection travels beside them as a list of
// indices. Keeping the flags here would bring back an old selection together with the points.
AutomationPoints unselectedCopy(const AutomationPoints& points)
{
    AutomationPoints copy(points.begin(), points.end());
    for (auto& point : copy)
        point.selected = false;
    return copy;
}

// Decides whether a drag changed the lane. The comparison is exact and covers time, value and
// curve, while the selected flag is left out, so a mere change of selection doesn't count. Passing
// both end iterators makes lists of different lengths unequal instead of reading past the shorter
// one.
bool samePoints(const AutomationPoints& a, const AutomationPoints& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const AutomationEvent& x, const AutomationEvent& y) {
                          return x.timeStamp == y.timeStamp && x.value == y.value && x.curve == y.curve;
                      });
}

// `time` held between the nearest unselected points before and after point `index` (0 and `end`
// when there are none).
double timeBetweenNeighbours(const AutomationPoints& points, size_t index, double end, double time)
{
    double lower = 0.0;
    // Selected neighbours are skipped because they move along with this point, so the limits come
    // from the points that stay put. With points at 1, 2, 3 and 5, of which 2 and 3 are selected,
    // a shift of 4 asks for 6 and 7 and both stop at 5.
    for (size_t k = index; k-- > 0;)
        if (!points[k].selected) {
            lower = std::max(points[k].timeStamp, 0.0);
            break;
        }
    double upper = end;
    for (size_t k = index + 1; k < points.size(); ++k)
        if (!points[k].selected) {
            upper = std::min(points[k].timeStamp, end);
            break;
        }
    // The limits are inclusive, so a point may land exactly on a neighbour's time, which is how a
    // vertical step is made. The order of the list therefore stays as it was and the indices held
    // by a running drag remain valid.
    return time > upper ? upper : std::max(time, lower);
}

// The lane's value at `time` between its points (the segment curves included).
double laneValueAt(const AutomationPoints& points, double time)
{
    // An empty lane reads as 0. Outside the points the lane is flat: up to and including the first
    // point it has the first value, past the last point the last value.
    if (points.empty())
        return 0.0;
    if (time <= points.front().timeStamp)
        return points.front().value;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        // The strict comparison sends a time that falls exactly on a later point to the next
        // segment. Where several points share a time after the first point, the last of them gives
        // the value.
        if (time < b.timeStamp) {
            // The segment curve is used as the share of the way to the second point that is still
            // left, hence 1 - fall. From 0.2 to 0.8 with a fall of 0.25 the result is 0.2 + 0.6 *
            // 0.75 = 0.65. The length check keeps two points at one time out of the curve
            // calculation.
            const double length = b.timeStamp - a.timeStamp;
            const double fall =
                length > 0.0 ? evaluateSegmentCurve(a.curve, time - a.timeStamp, length) : 0.0;
            return a.value + (b.value - a.value) * (1.0 - fall);
        }
    }
    return points.back().value;
}

}  // namespace

// --- attribute lane -----------------------------------------------------------------------------

void AutomationLaneController::writeAttribute(ControllerClipBase& clip, const MidiNote& note,
                                              int32_t attribute, double value, bool remember)
{
    // A negative index marks a note that can't be addressed in the clip's list, and the index is
    // converted to an unsigned one just below.
    if (note.noteIndex < 0 || !std::isfinite(value))
        return;
    // The old value must be read before the write further down. A stroke may cross the same note
    // many times, but just the first crossing stores its value, so undo returns to the state
    // before the stroke. touchedNotes and values are filled in pairs and must stay the same
    // length.
    if (remember && std::find(gesture_.touchedNotes.begin(), gesture_.touchedNotes.end(),
                              size_t(note.noteIndex)) == gesture_.touchedNotes.end()) {
        gesture_.touchedNotes.push_back(size_t(note.noteIndex));
        gesture_.values.push_back(note.attributes[size_t(attribute)]);
    }
    // The lower limit depends on the attribute, so it is asked for here instead of being taken as
    // 0. The upper limit is 1 for every attribute.
    const double minimum = getAttributeMinimum(attribute);
    clip.setNoteAttribute(note.noteIndex, attribute, value > 1.0 ? 1.0 : std::max(value, minimum));
}

// The delta counts from the start of the drag, not from the last call, and is added to the values
// beginAttributeEdit stored. Starting at 0.9 and 0.4, a delta of 0.3 gives 1.0 and 0.7, and
// returning to a delta of 0 gives 0.9 and 0.4 again, so hitting the limit loses nothing.
void AutomationLaneController::offsetSelectedNoteAttributes(double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || clip->selectedLane.kind != Kind::Attribute || !std::isfinite(delta))
        return;
    const int32_t attribute = selectedAttribute(*clip);
    // The stored values are matched to the selected notes by position, so the selection must not
    // change during the drag. The remember flag is false because the old values were already taken
    // when the drag began.
    for (size_t i = 0; i < clip->selectedNotes.size() && i < gesture_.values.size(); ++i)
        writeAttribute(*clip, *clip->selectedNotes[i], attribute, gesture_.values[i] + delta, false);
    // The read-out follows the first selected note, whatever number of notes the drag moves.
    if (!clip->selectedNotes.empty() && !gesture_.values.empty())
        showValueText(clip->selectedLane, std::clamp(gesture_.values[0] + delta, 0.0, 1.0));
}

// Writes the value to the notes that sound at the given time; pitch plays no part, so a whole
// chord is painted at once. When notes are selected, the others are left alone.
void AutomationLaneController::paintNoteAttribute(double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !attributeLane_ || clip->selectedLane.kind != Kind::Attribute || !std::isfinite(time))
        return;
    const int32_t attribute = selectedAttribute(*clip);
    const bool onlySelected = !clip->selectedNotes.empty();
    // This is a copy of the list, so the loop doesn't depend on what the writes do to the clip's
    // own list.
    const auto notes = clip->noteList();
    for (const auto& note : notes) {
        // Stopping here relies on the notes being ordered by start time. Both ends of a note count
        // as inside: at time 2, a note from 1 to 2 and another that starts at 2 are both painted.
        if (note->timeStamp > time)
            break;
        if (note->timeStamp <= time && time <= note->timeStamp + note->length &&
            (!onlySelected || note->selected))
            writeAttribute(*clip, *note, attribute, value, true);
    }
}

// Fills the gap between two mouse positions, so that a fast stroke misses no note that starts in
// between. Unlike painting, which looks at the whole length of a note, this tests the note's start
// alone.
void AutomationLaneController::drawNoteAttributeLine(double startTime, double endTime, double startValue,
                                                     double endValue, double shownValue)
{
    // Written as a negation so that a NaN time is refused too, as is an empty span, which would
    // otherwise divide by zero in the line below.
    auto* clip = getCurrentClip();
    if (!clip || !attributeLane_ || clip->selectedLane.kind != Kind::Attribute || !(endTime > startTime))
        return;
    showValueText(clip->selectedLane, shownValue);
    const int32_t attribute = selectedAttribute(*clip);
    // Linear between the two ends: from time 1 to 3 and value 0.2 to 0.8, a note starting at 2
    // gets 0.5.
    auto lineValue = [&](double s) {
        return startValue + (s - startTime) / (endTime - startTime) * (endValue - startValue);
    };
    // With a selection, just the selected notes are visited. This loop runs to its end instead of
    // stopping at the first late note, so it needs no particular order in the selection.
    if (!clip->selectedNotes.empty()) {
        const auto selected = clip->selectedNotes;
        for (const auto& note : selected)
            if (startTime <= note->timeStamp && note->timeStamp <= endTime)
                writeAttribute(*clip, *note, attribute, lineValue(note->timeStamp), true);
        return;
    }
    const auto notes = clip->noteList();
    for (const auto& note : notes) {
        if (note->timeStamp > endTime)
            break;
        if (startTime <= note->timeStamp)
            writeAttribute(*clip, *note, attribute, lineValue(note->timeStamp), true);
    }
}

// An adjust drag knows its notes from the start and stores their values here. In the other modes
// the lists start empty and writeAttribute fills them as the stroke reaches new notes. Either way
// endAttributeEdit finds the same pair of lists.
void AutomationLaneController::beginAttributeEdit(ControllerClipBase& clip, int32_t mode)
{
    gesture_.clear();
    gesture_.mode = mode;
    if (mode != AttributeLane::kAdjust)
        return;
    const int32_t attribute = selectedAttribute(clip);
    // The pruning has to come before the values are read, since offsetSelectedNoteAttributes later
    // matches them to the selection by position.
    clip.pruneNoteSelection();
    for (const auto& note : clip.selectedNotes)
        if (note->noteIndex >= 0) {
            gesture_.values.push_back(note->attributes[size_t(attribute)]);
            gesture_.touchedNotes.push_back(size_t(note->noteIndex));
        }
}

void AutomationLaneController::endAttributeEdit(ControllerClipBase& clip)
{
    const int32_t attribute = selectedAttribute(clip);
    // Everything needed is copied out before the gesture is cleared, so each early return below
    // leaves a clean gesture for the next drag.
    std::vector<int64_t> indices(gesture_.touchedNotes.begin(), gesture_.touchedNotes.end());
    std::vector<double> before = gesture_.values;
    gesture_.clear();
    // Nothing touched means nothing to undo. The indices are checked as well, because the loop
    // below uses them directly on the note list.
    if (indices.empty() || !clip.holdsNoteIndices(indices))
        return;
    std::vector<double> after;
    for (const int64_t index : indices)
        after.push_back(clip.noteList()[size_t(index)]->attributes[size_t(attribute)]);
    // A drag that ended on the values it began with leaves no entry in the history.
    if (after == before)
        return;
    auto* lasso = getLassoSelection();
    const Lane lane = clip.selectedLane;
    // One function serves both directions and differs just in the values it is given. It finds the
    // notes by index at the time it runs, not through note pointers kept from the drag, and does
    // nothing if the clip no longer holds those indices.
    auto apply = [clipPtr = &clip, lasso, indices, attribute, lane](const std::vector<double>& values) {
        auto& c = *clipPtr;
        if (!c.holdsNoteIndices(indices))
            return;
        if (c.isEditedClip() && lasso)
            lasso->clear();
        for (size_t i = 0; i < indices.size(); ++i)
            c.setNoteAttribute(indices[i], attribute, values[i]);
        // The notes are selected again just while their own lane is still the one shown. Otherwise
        // an undo would disturb a selection the user has since made on another lane.
        if (!c.isMacroAutomationShown(false) && c.selectedLane == lane) {
            c.clearAllSelections();
            c.selectNotesByIndex(indices);
        }
    };
    // The drag has already written its values, so the step is recorded without being carried out
    // again.
    recordStep([apply, after] { apply(after); }, [apply, before] { apply(before); });
}

// --- expression lane ----------------------------------------------------------------------------

void AutomationLaneController::addExpressionEvent(size_t note, size_t position, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size() || !std::isfinite(time) || !std::isfinite(value))
        return;
    const int32_t list = selectedExpression(*clip);
    // A new point starts with the neutral curve of 0.5. The index returned by the insertion is the
    // one to keep; a negative result means that no point was added.
    const int64_t added = clip->insertExpressionEvent(int64_t(note), list, int64_t(position), time,
                                                      std::clamp(value, 0.0, 1.0), 0.5, true);
    if (added < 0)
        return;
    // Points recorded earlier on the same note move up by one when the new one lands at or before
    // them: a recorded index 2 becomes 3 after an insertion at 1. Without this, undo would remove
    // the wrong points.
    const auto& ref = clip->noteList()[note];
    for (auto& [owner, index] : gesture_.addedExpressionPoints)
        if (owner == ref && index >= size_t(added))
            ++index;
    gesture_.addedExpressionPoints.emplace_back(ref, size_t(added));
}

void AutomationLaneController::eraseExpressionEvent(size_t note, size_t point)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size())
        return;
    const int32_t list = selectedExpression(*clip);
    const auto& points = clip->noteList()[note]->expressionEvents[size_t(list)];
    if (point >= points.size())
        return;
    // Copied before the removal, because the reference to the list won't describe this point once
    // it is gone.
    const AutomationEvent removed = points[point];
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    // The selection is cleared before the point goes, since it refers to points by index and would
    // otherwise name a neighbour afterwards.
    auto perform = [clip, lasso, note, point, list, shown] {
        if (clip->selectedLane == shown)
            clip->clearExpressionLaneSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeExpressionEvent(int64_t(note), list, int64_t(point));
    };
    auto undo = [clip, lasso, note, point, list, shown, removed] {
        const bool selected = clip->selectedLane == shown;
        if (selected)
            clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertExpressionEvent(int64_t(note), list, int64_t(point),
                                                          removed.timeStamp, removed.value, 0.5, true);
        if (index >= 0 && selected)
            clip->setExpressionEventSelected(int64_t(note), index, true);
    };
    // Unlike the drags, nothing has been erased yet at this stage, so the step is carried out and
    // recorded together.
    performStep(perform, undo);
}

void AutomationLaneController::eraseSelectedExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || clip->expressionPointSelection.empty() || !context_)
        return;
    clip->eraseSelectedExpressionEvents(selectedExpression(*clip), undo_, *context_);
}

void AutomationLaneController::resetSelectedExpressionEvents()
{
    auto* clip = getCurrentClip();
    if (!clip || !undo_ || !expressionLane_ || clip->expressionPointSelection.empty())
        return;
    const int32_t list = selectedExpression(*clip);
    // The value a point takes on the empty lane's baseline.
    const double rest = expressionLane_->storedOf(expressionLane_->baselineValue());
    // Holds indices rather than pointers, so that the step looks its points up in the clip each
    // time it runs.
    struct SavedPoint
    {
        int64_t note;
        int64_t point;
        double value;
    };
    // Just the old value of each point is kept: the reset changes no times, and the point's
    // current time is read again when the step is applied.
    std::vector<SavedPoint> saved;
    for (const auto& [note, point] : clip->expressionPointSelection)
        if (note && note->noteIndex >= 0 && point >= 0 &&
            size_t(point) < note->expressionEvents[size_t(list)].size())
            saved.push_back(
                {note->noteIndex, point, note->expressionEvents[size_t(list)][size_t(point)].value});
    if (saved.empty())
        return;
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    // Each point at its own time, reset or back at its value, and selected again; points that no
    // longer fit the clip are skipped.
    auto apply = [clip, lasso, list, rest, saved, shown](bool reset) {
        clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        for (const SavedPoint& entry : saved) {
            if (size_t(entry.note) >= clip->noteList().size())
                continue;
            const auto& points = clip->noteList()[size_t(entry.note)]->expressionEvents[size_t(list)];
            if (size_t(entry.point) < points.size())
                clip->setExpressionEvent(entry.note, list, entry.point, points[size_t(entry.point)].timeStamp,
                                         reset ? rest : entry.value, -1.0);
        }
        if (clip->selectedLane != shown)
            return;
        for (const SavedPoint& entry : saved)
            if (size_t(entry.note) < clip->noteList().size())
                clip->setExpressionEventSelected(entry.note, entry.point, true);
    };
    performStep([apply] { apply(true); }, [apply] { apply(false); });
}

// Works from the times and values stored when the drag began, with deltas that count from that
// moment. The selection is copied first, so the loop doesn't depend on the clip leaving its own
// list alone during the writes.
void AutomationLaneController::moveSelectedExpressionEvents(double timeDelta, double valueDelta)
{
    auto* clip = getCurrentClip();
    if (!clip || !std::isfinite(timeDelta) || !std::isfinite(valueDelta))
        return;
    const int32_t list = selectedExpression(*clip);
    const auto selection = clip->expressionPointSelection;
    for (size_t i = 0; i < selection.size() && i < gesture_.times.size(); ++i) {
        const auto& [note, point] = selection[i];
        if (!note || note->noteIndex < 0)
            continue;
        const auto& points = note->expressionEvents[size_t(list)];
        if (point < 0 || size_t(point) >= points.size())
            continue;
        // A point stays within its note, from 0 to the note's length, and can't pass an unselected
        // neighbour.
        const double time =
            timeBetweenNeighbours(points, size_t(point), note->length, gesture_.times[i] + timeDelta);
        // List 0 is moved on a square-root scale, so equal mouse distances don't give equal steps
        // in the stored value. A stored 0.25 is 0.5 on that scale; adding 0.2 gives 0.7, which is
        // stored as 0.49. The other lists add the delta directly.
        double value = list == 0
                           ? std::pow(std::clamp(std::sqrt(gesture_.values[i]) + valueDelta, 0.0, 1.0), 2.0)
                           : std::clamp(gesture_.values[i] + valueDelta, 0.0, 1.0);
        value = std::clamp(value, 0.0, 1.0);
        clip->setExpressionEvent(note->noteIndex, list, point, time, value, -1.0);
    }
}

bool AutomationLaneController::offsetExpressionEventCurve(size_t note, size_t point, double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || note >= clip->noteList().size() || !std::isfinite(delta))
        return false;
    const int32_t list = selectedExpression(*clip);
    const auto& points = clip->noteList()[note]->expressionEvents[size_t(list)];
    if (point >= points.size())
        return false;
    // During a curve drag the stored start is used, so the delta counts from the beginning of the
    // drag. With no stored value the delta is added to the current curve, and repeated calls then
    // add up.
    const double start = gesture_.values.empty() ? points[point].curve : gesture_.values[0];
    return clip->setExpressionEventCurve(int64_t(note), list, int64_t(point), clampCurve(start + delta));
}

// Takes the starting state that the move and curve functions work from and that endExpressionEdit
// compares against. What values holds depends on the mode: point values for a new point or a move,
// a single curve for a curve drag.
void AutomationLaneController::beginExpressionEdit(ControllerClipBase& clip, const ExpressionLane& lane)
{
    // The point that starts a new-point drag is added before this call, so its record has to be
    // saved across the clearing.
    const auto added = gesture_.addedExpressionPoints;
    gesture_.clear();
    gesture_.mode = lane.editMode;
    const int32_t list = selectedExpression(clip);
    gesture_.lane = list;
    auto snapshot = [&](const MidiNote& note, int64_t point) {
        const auto& points = note.expressionEvents[size_t(list)];
        if (point >= 0 && size_t(point) < points.size()) {
            gesture_.times.push_back(points[size_t(point)].timeStamp);
            gesture_.values.push_back(points[size_t(point)].value);
        }
    };
    switch (lane.editMode) {
    case ExpressionLane::kNewPoint:
        // The point was added just before the drag began.
        if (!added.empty()) {
            // Just the most recently added point belongs to this drag; records left from earlier
            // additions are dropped.
            gesture_.addedExpressionPoints = {added.back()};
            snapshot(*added.back().first, int64_t(added.back().second));
        }
        break;
    case ExpressionLane::kMoveSelection:
        for (const auto& [note, point] : clip.expressionPointSelection)
            if (note)
                snapshot(*note, point);
        break;
    case ExpressionLane::kCurve:
        // The segment under the mouse is fixed here, so the step recorded at the end concerns the
        // segment the drag began on even if the mouse has moved over another.
        gesture_.note = lane.hoverNote;
        gesture_.point = lane.hoverSegment;
        if (lane.hoverNote >= 0 && size_t(lane.hoverNote) < clip.noteList().size()) {
            const auto& points = clip.noteList()[size_t(lane.hoverNote)]->expressionEvents[size_t(list)];
            if (lane.hoverSegment >= 0 && size_t(lane.hoverSegment) < points.size())
                gesture_.values.push_back(points[size_t(lane.hoverSegment)].curve);
        }
        break;
    default:
        break;
    }
}

void AutomationLaneController::endExpressionEdit(ControllerClipBase& clip)
{
    // The gesture is taken out whole and the member reset at once, so that each return below
    // leaves it empty. A list of -1 means that no expression drag had begun.
    Gesture g = std::move(gesture_);
    gesture_.clear();
    const int32_t list = g.lane;
    if (list < 0)
        return;
    auto* lasso = getLassoSelection();
    const Lane shown{Kind::Expression, list};
    // A point's state after the drag and before it. For new points the old time and value are
    // filled with 0 and not used, since their undo removes the point.
    struct Point
    {
        int64_t note;
        int64_t point;
        double time;
        double value;
        double oldTime;
        double oldValue;
    };
    auto reselect = [shown](ControllerClipBase& c, const std::vector<Point>& points) {
        if (c.selectedLane != shown || c.isMacroAutomationShown(false))
            return;
        c.clearAllSelections();
        for (const Point& p : points)
            c.setExpressionEventSelected(p.note, p.point, true);
    };
    if (g.mode == ExpressionLane::kNewPoint) {
        std::vector<Point> points;
        for (const auto& [note, point] : g.addedExpressionPoints)
            if (note->noteIndex >= 0 && point < note->expressionEvents[size_t(list)].size()) {
                const auto& event = note->expressionEvents[size_t(list)][point];
                points.push_back({note->noteIndex, int64_t(point), event.timeStamp, event.value, 0.0, 0.0});
            }
        if (points.empty())
            return;
        // The order matters for the indices. Redo inserts from the lowest index up and undo
        // removes from the highest down, so with new points at 2 and 3 the removal takes 3 first
        // and index 2 still names the right point.
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
            return a.note != b.note ? a.note < b.note : a.point < b.point;
        });
        auto perform = [c = &clip, lasso, points, list, reselect] {
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                c->insertExpressionEvent(p.note, list, p.point, p.time, p.value, 0.5, true);
            reselect(*c, points);
        };
        auto undo = [c = &clip, lasso, points, list] {
            c->clearExpressionLaneSelection();
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (auto p = points.rbegin(); p != points.rend(); ++p)
                c->removeExpressionEvent(p->note, list, p->point);
        };
        // The points already stand in the clip, so this is recorded without inserting them a
        // second time.
        recordStep(perform, undo);
        return;
    }
    if (g.mode == ExpressionLane::kMoveSelection) {
        std::vector<Point> points;
        bool changedAny = false;
        const auto& selection = clip.expressionPointSelection;
        for (size_t i = 0; i < selection.size() && i < g.times.size(); ++i) {
            const auto& [note, point] = selection[i];
            if (!note || note->noteIndex < 0 || point < 0 ||
                size_t(point) >= note->expressionEvents[size_t(list)].size())
                continue;
            const auto& event = note->expressionEvents[size_t(list)][size_t(point)];
            // The end state is read from the clip rather than computed from the deltas, so it
            // includes whatever limits were applied during the drag.
            points.push_back({note->noteIndex, point, event.timeStamp, event.value, g.times[i], g.values[i]});
            changedAny = changedAny || event.timeStamp != g.times[i] || event.value != g.values[i];
        }
        // One changed point is enough for a step, which then covers the whole selection. A drag
        // that came back to its start is dropped.
        if (!changedAny)
            return;
        auto setAll = [c = &clip, lasso, points, list, reselect](bool after) {
            if (c->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                c->setExpressionEvent(p.note, list, p.point, after ? p.time : p.oldTime,
                                      after ? p.value : p.oldValue, -1.0);
            reselect(*c, points);
        };
        recordStep([setAll] { setAll(true); }, [setAll] { setAll(false); });
        return;
    }
    if (g.mode == ExpressionLane::kCurve && !g.values.empty() && g.note >= 0 &&
        size_t(g.note) < clip.noteList().size()) {
        const auto& points = clip.noteList()[size_t(g.note)]->expressionEvents[size_t(list)];
        if (g.point < 0 || size_t(g.point) >= points.size())
            return;
        const double now = points[size_t(g.point)].curve;
        const double start = g.values[0];
        if (now == start)
            return;
        const int64_t note = g.note;
        const int64_t point = g.point;
        recordStep(
            [c = &clip, note, point, list, now] { c->setExpressionEventCurve(note, list, point, now); },
            [c = &clip, note, point, list, start] { c->setExpressionEventCurve(note, list, point, start); });
    }
}

// --- automation lanes ---------------------------------------------------------------------------

int32_t AutomationLaneController::addAutomationEvent(int32_t lane, size_t position, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !std::isfinite(time) || !std::isfinite(value))
        return -1;
    // The time is held to the lane's range and the value to 0..1 before the insertion. The
    // returned index, not the requested position, is what the records and the caller get.
    const int64_t added = clip->insertAutomationEvent(lane, position, std::clamp(time, 0.0, kLastBeat),
                                                      std::clamp(value, 0.0, 1.0));
    if (added < 0)
        return -1;
    // Keeps the indices recorded earlier in the gesture pointing at their own points after the
    // list has grown.
    for (size_t& index : gesture_.addedAutomationPoints)
        if (index >= size_t(added))
            ++index;
    gesture_.addedAutomationPoints.push_back(size_t(added));
    return int32_t(added);
}

// Draws one flat step over the grid cell under the mouse and keeps the lane's course outside that
// cell. The old points inside the cell are replaced by up to four: the old value and the new one
// at the start, the new one and the old one at the end.
void AutomationLaneController::drawAutomationStep(int32_t lane, double time, double value)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !std::isfinite(time) || !std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    // With a division of 4 and a time of 1.3, the floor of 5.2 is 5, so the cell runs from 1.25 to
    // 1.5. Holding the division to at least 1 avoids a division by zero.
    const int32_t division = std::max(clip->gridDivision, 1);
    const double s = std::floor(time * division) / division;
    const double e = s + 1.0 / division;
    const AutomationPoints* points = clip->lanes[size_t(lane)].get();
    const size_t count = points ? points->size() : 0;
    if (count >= 2) {
        size_t i = 0;
        while (i < count && (*points)[i].timeStamp < s)
            ++i;
        // If the cell already holds a flat step, just its two points get the new value. Of several
        // points at the start, the last is taken, because that is where the step's level begins.
        // Moving the mouse up and down within one cell thus adds no points.
        if (i < count && (*points)[i].timeStamp == s) {
            while (i + 1 < count && (*points)[i + 1].timeStamp == s)
                ++i;
            if (i + 1 < count && (*points)[i + 1].timeStamp == e &&
                (*points)[i + 1].value == (*points)[i].value) {
                clip->setAutomationEvent(lane, i, s, value);
                clip->setAutomationEvent(lane, i + 1, e, value);
                return;
            }
        }
    }
    // An empty lane rests at 0.5 when it is bipolar and at 0 otherwise, and the step rises from
    // and returns to that level.
    const double base = clip->isBipolarLane(lane) ? 0.5 : 0.0;
    // The points from first up to but not including last will be replaced. before and after are
    // the lane's values at the two edges of the cell, found before anything is changed.
    size_t first = 0;
    size_t last = 0;
    double before = base;
    double after = base;
    if (count == 0) {
        // Nothing to keep around the step.
    } else if (e < points->front().timeStamp) {
        before = after = points->front().value;
    } else if (s > points->back().timeStamp) {
        first = last = count;
        before = after = points->back().value;
    } else {
        const auto& p = *points;
        if (s < p.front().timeStamp) {
            first = 0;
            before = p.front().value;
        } else {
            size_t k = 0;
            while (k < count && p[k].timeStamp < s)
                ++k;
            if (k < count && p[k].timeStamp == s) {
                // The first point at the cell's start is kept, since it ends the segment that
                // leads there. Any further points at the same time fall inside the replaced range.
                first = k + 1;
                before = p[k].value;
            } else {
                first = k;
                // No point lies on the edge, so the value is read off the segment. The new edge
                // point then meets the old line at that spot.
                before = laneValueAt(p, s);
            }
        }
        size_t k = first;
        while (k < count && p[k].timeStamp < e)
            ++k;
        if (k < count && p[k].timeStamp == e) {
            // At the far edge it is the last of several points at one time that is kept, because
            // the following segment starts from it.
            while (k + 1 < count && p[k + 1].timeStamp == e)
                ++k;
            last = k;
            after = p[k].value;
        } else if (k < count) {
            last = k;
            after = laneValueAt(p, e);
        } else {
            last = count;
            after = p.back().value;
        }
    }
    AutomationPoints replacement;
    auto same = [](const AutomationEvent& p, double t, double v) { return p.timeStamp == t && p.value == v; };
    // An edge point is left out when the kept neighbour already stands there with the same value.
    // Say 0.8 was drawn over 1 to 1.25 in a lane at 0.2, and 0.6 follows over 1.25 to 1.5: the
    // point (1.25, 0.8) stays, the fall to 0.2 at 1.25 is replaced, and just three points are put
    // in.
    if (!(first > 0 && same((*points)[first - 1], s, before)))
        replacement.push_back({s, before, 0.5, false});
    replacement.push_back({s, value, 0.5, false});
    replacement.push_back({e, value, 0.5, false});
    if (!(last < count && same((*points)[last], e, after)))
        replacement.push_back({e, after, 0.5, false});
    if (!clip->replaceAutomationEvents(lane, first, last, replacement))
        return;
    auto& added = gesture_.addedAutomationPoints;
    // Records of replaced points go first, then those behind the range shift by the change in
    // length. With first 4, last 5 and three new points, a recorded index 5 becomes 7. The sum is
    // done in signed numbers because the list may also shrink.
    std::erase_if(added, [&](size_t index) { return index >= first && index < last; });
    for (size_t& index : added)
        if (index >= last)
            index = size_t(int64_t(index) + int64_t(replacement.size()) + int64_t(first) - int64_t(last));
    for (size_t k = 0; k < replacement.size(); ++k)
        added.push_back(first + k);
}

void AutomationLaneController::eraseAutomationEvent(int32_t lane, size_t point, bool inGesture)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !clip->lanes[size_t(lane)] ||
        point >= clip->lanes[size_t(lane)]->size())
        return;
    // Within a drag the removal makes no undo step of its own, since endAutomationEdit records the
    // lane as a whole. The recorded indices are still brought into line: the erased one goes and
    // the later ones move down by one.
    if (inGesture) {
        clip->removeAutomationEvent(lane, point);
        std::erase(gesture_.addedAutomationPoints, point);
        for (size_t& index : gesture_.addedAutomationPoints)
            if (index > point)
                --index;
        return;
    }
    const AutomationEvent removed = (*clip->lanes[size_t(lane)])[point];
    auto* lasso = getLassoSelection();
    auto perform = [clip, lasso, lane, point] {
        if (clip->selectedAutomationLane == lane)
            clip->clearAutomationEventSelection();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        clip->removeAutomationEvent(lane, point);
    };
    auto undo = [clip, lasso, lane, point, removed] {
        // Read before the insertion and used after it, so that the restored point is selected just
        // when its lane is the active one.
        const bool active = clip->isAutomationLaneActive(lane);
        if (active)
            clip->clearAllSelections();
        if (clip->isEditedClip() && lasso)
            lasso->clear();
        const int64_t index = clip->insertAutomationEvent(lane, point, removed.timeStamp, removed.value);
        if (index >= 0 && active) {
            const int64_t restored[] = {index};
            clip->reselectAutomationPoints(lane, restored);
        }
    };
    performStep(perform, undo);
}

void AutomationLaneController::performSelectionAction(int32_t action)
{
    auto* clip = getCurrentClip();
    // The number is checked against the last action before it is cast, so no value outside the
    // enumeration reaches the clip.
    if (!clip || !context_ || action < 0 ||
        action > int32_t(ControllerClipBase::SelectionAction::ScaleTime50))
        return;
    using Action = ControllerClipBase::SelectionAction;
    if (action == int32_t(Action::Paste)) {
        const auto& clipboard = context_->clipEditClipboard;
        if (clipboard.lanes.empty())
            return;
        // The time selection is worked out afresh before it is tested, as pasting needs a place to
        // go. The negated test also turns away a NaN start, besides a negative one or one that
        // lies after the end.
        clip_time_selection::recompute(*clip);
        if (!(clip->timeSelection.start >= 0.0 && clip->timeSelection.start <= clip->timeSelection.end))
            return;
    }
    clip->performSelectionAction(Action(action), undo_, *context_);
}

void AutomationLaneController::moveSelectedAutomationEvents(int32_t lane, double timeDelta, double valueDelta)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || clip->selectedAutomationPoints.empty() ||
        !clip->lanes[size_t(lane)] || !std::isfinite(timeDelta) || !std::isfinite(valueDelta))
        return;
    const auto& points = *clip->lanes[size_t(lane)];
    // The moves are collected first and handed over in one call, so every limit is worked out from
    // the same unchanged list of points.
    std::vector<ControllerClipBase::PointMove> moves;
    const auto& selection = clip->selectedAutomationPoints;
    for (size_t i = 0; i < selection.size() && i < gesture_.times.size(); ++i) {
        const int64_t p = selection[i];
        if (p < 0 || size_t(p) >= points.size())
            continue;
        const double time =
            timeBetweenNeighbours(points, size_t(p), kLastBeat, gesture_.times[i] + timeDelta);
        double value = std::clamp(gesture_.values[i] + valueDelta, 0.0, 1.0);
        // Three lanes take stepped values. The range is cut into steps + 1 equal bands: with 12
        // steps, 0.3 gives floor(3.9) = 3 and so 0.25. A value of 1 would give 13, which is held
        // to 12 and so stays 1.
        const int32_t steps = lane == 138 ? 48 : lane == 139 ? 12 : lane == 140 ? 64 : 0;
        if (steps > 0)
            value = std::min(std::floor((steps + 1) * value), double(steps)) / steps;
        moves.push_back({uint64_t(p), time, value});
    }
    clip->setAutomationEvents(lane, std::move(moves), timeDelta > 0.0);
}

bool AutomationLaneController::offsetAutomationEventCurve(int32_t lane, size_t point, double delta)
{
    auto* clip = getCurrentClip();
    if (!clip || !isAutomationDest(lane) || !clip->lanes[size_t(lane)] ||
        point >= clip->lanes[size_t(lane)]->size() || !std::isfinite(delta))
        return false;
    // As on the expression lane, a stored start makes the delta count from the beginning of the
    // drag.
    const double start =
        gesture_.values.empty() ? (*clip->lanes[size_t(lane)])[point].curve : gesture_.values[0];
    return clip->setAutomationEventCurve(lane, point, clampCurve(start + delta));
}

// Besides the points' starting times and values, this keeps a copy of the whole lane, except for a
// curve drag, which needs one number. Saving the whole lane lets undo cover points that are added,
// moved, merged or removed during the drag.
void AutomationLaneController::beginAutomationEdit(ControllerClipBase& clip, const AutomationLane& view)
{
    const auto added = gesture_.addedAutomationPoints;
    gesture_.clear();
    gesture_.mode = view.editMode;
    gesture_.lane = view.laneId;
    const int32_t lane = view.laneId;
    if (!isAutomationDest(lane))
        return;
    const AutomationPoints* points = clip.lanes[size_t(lane)].get();
    auto snapshot = [&](int64_t index) {
        if (points && index >= 0 && size_t(index) < points->size()) {
            gesture_.times.push_back((*points)[size_t(index)].timeStamp);
            gesture_.values.push_back((*points)[size_t(index)].value);
        }
    };
    switch (view.editMode) {
    case AutomationLane::kNewPoint: {
        // The point was added just before the drag began: the lane before it is the lane without
        // it.
        if (!added.empty())
            gesture_.addedAutomationPoints = {added.back()};
        const auto own = gesture_.addedAutomationPoints;
        for (const size_t index : own)
            snapshot(int64_t(index));
        if (points) {
            AutomationPoints before = unselectedCopy(*points);
            // The new point is taken out of the copy again to get the lane as it was. If nothing
            // is left, laneBefore stays unset, and undo then removes the lane instead of leaving
            // an empty one.
            for (const size_t index : own)
                if (index < before.size())
                    before.erase(before.begin() + std::ptrdiff_t(index));
            if (!before.empty())
                gesture_.laneBefore = std::move(before);
        }
        break;
    }
    case AutomationLane::kMoveSelection:
    case AutomationLane::kDraw:
        for (const int64_t index : clip.selectedAutomationPoints)
            snapshot(index);
        if (points)
            gesture_.laneBefore = unselectedCopy(*points);
        // The selection is stored just when it belongs to this lane, since its indices would mean
        // other points elsewhere.
        if (clip.selectedAutomationLane == lane)
            gesture_.selectedBefore = clip.selectedAutomationPoints;
        break;
    case AutomationLane::kCurve:
        gesture_.point = view.hoverSegment;
        if (points && view.hoverSegment >= 0 && size_t(view.hoverSegment) < points->size())
            gesture_.values.push_back((*points)[size_t(view.hoverSegment)].curve);
        break;
    default:
        break;
    }
}

// Turns the finished drag into one step. A curve drag records its old and new curve; the other
// modes compare the whole lane with its copy from the start and record both versions.
void AutomationLaneController::endAutomationEdit(ControllerClipBase& clip)
{
    Gesture g = std::move(gesture_);
    gesture_.clear();
    const int32_t lane = g.lane;
    if (!isAutomationDest(lane))
        return;
    const AutomationPoints* points = clip.lanes[size_t(lane)].get();
    if (g.mode == AutomationLane::kCurve) {
        if (g.values.empty() || !points || g.point < 0 || size_t(g.point) >= points->size())
            return;
        const double now = (*points)[size_t(g.point)].curve;
        const double start = g.values[0];
        if (now == start)
            return;
        const auto index = uint64_t(g.point);
        recordStep([c = &clip, lane, index, now] { c->setAutomationEventCurve(lane, index, now); },
                   [c = &clip, lane, index, start] { c->setAutomationEventCurve(lane, index, start); });
        return;
    }
    if (g.mode != AutomationLane::kNewPoint && g.mode != AutomationLane::kMoveSelection &&
        g.mode != AutomationLane::kDraw)
        return;
    if (g.mode == AutomationLane::kDraw && points && !g.addedAutomationPoints.empty()) {
        // Inner points of the stroke that lie on a flat run carry nothing.
        const auto [low, high] =
            std::minmax_element(g.addedAutomationPoints.begin(), g.addedAutomationPoints.end());
        // Runs from the top down, so a removal doesn't shift the indices still to be visited, and
        // starts no higher than the last but one point, so that k + 1 exists. The time test spares
        // a point that shares its time with the one before: of two equal points at 1.25 inside a
        // run at 0.8, the upper is kept and the lower goes.
        for (size_t k = std::min(*high, points->size() < 2 ? 0 : points->size() - 2); k > *low; --k)
            if ((*points)[k].value == (*points)[k - 1].value &&
                (*points)[k].value == (*points)[k + 1].value &&
                (*points)[k].timeStamp > (*points)[k - 1].timeStamp)
                clip.removeAutomationEvent(lane, k);
        // Fetched again after the removals instead of relying on the pointer taken before them.
        points = clip.lanes[size_t(lane)].get();
    }
    // An empty lane counts as no lane, the same convention laneBefore follows for a new point.
    std::optional<AutomationPoints> after;
    if (points && !points->empty())
        after = unselectedCopy(*points);
    // The first half ensures that both lanes exist or neither does, so laneBefore is read just
    // when it holds something.
    const bool same =
        after.has_value() == g.laneBefore.has_value() && (!after || samePoints(*after, *g.laneBefore));
    if (same)
        return;
    std::vector<int64_t> selectedAfter =
        clip.selectedAutomationLane == lane ? clip.selectedAutomationPoints : std::vector<int64_t>{};
    if (g.mode == AutomationLane::kDraw && selectedAfter.empty())
        for (const size_t index : g.addedAutomationPoints)
            selectedAfter.push_back(int64_t(index));
    auto* lasso = getLassoSelection();
    // Puts a whole version of the lane in place, for redo and undo alike. Whether the lane is
    // active is noted at the start, before the selection and the lane are changed, and decides
    // whether a selection is restored at the end.
    auto install = [c = &clip, lasso, lane](const std::optional<AutomationPoints>& content,
                                            const std::vector<int64_t>& selected) {
        const bool active = c->isAutomationLaneActive(lane);
        if (c->isEditedClip() && lasso)
            lasso->clear();
        if (active)
            c->clearAllSelections();
        if (content)
            c->setAutomationLane(lane, *content);
        else
            c->removeAutomationLane(lane);
        if (!active || !content)
            return;
        // The stored indices are checked against the version being installed, so one that lies
        // past its end is ignored.
        std::vector<int64_t> valid;
        for (const int64_t index : selected)
            if (index >= 0 && size_t(index) < content->size())
                valid.push_back(index);
        if (!valid.empty())
            c->reselectAutomationPoints(lane, valid);
    };
    auto before = g.laneBefore;
    auto selectedBefore = g.selectedBefore;
    // The lane already holds the result of the drag, so the step is recorded without installing
    // it. Each direction carries its own copy of the points and of the selection that belongs to
    // them.
    recordStep([install, after, selectedAfter] { install(after, selectedAfter); },
               [install, before, selectedBefore] { install(before, selectedBefore); });
}
