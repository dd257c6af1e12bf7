/*
 * Evaluates the automation curves attached to a note and manages the storage of its expression
 * lists. Lists are allocated on first edit, and a missing one reads as a shared empty list, so
 * readers test for empty rather than null. A value is found by picking the two points around a
 * time and shaping the step between them with a row of the curve table. Point times count from the
 * note's start and must ascend, as the searches do not sort them.
 */
#include "source/Modules/Clips/MidiNote.h"

#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Prefs.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAttributeNames[kNumNoteAttributes] = {
    "Velocity", "Chance", "Oct Chance", "Octave", "Semi Chance", "Semi", "Vel Rand", "Rel Velo"};

// The curve table row of a point's curve: (1 - curve) * 255 rounded, low 8 bits.
int curveRow(double curve)
{
    // Curve 0 gives row 255, 0.5 gives 128 (127.5 rounded) and 1 gives 0. Values outside 0 to 1
    // wrap instead of clamping: -1 gives 510, whose low 8 bits are 254.
    const double row = std::round((1.0 - curve) * 255.0);
    if (!(std::fabs(row) < 1e9))  // also NaN
        return CurveShapeTable::kLinearRow;
    return static_cast<int>(static_cast<int64_t>(row) & 0xFF);
}

bool isValidList(int list)
{
    return list >= 0 && list < kNumNoteExpressions;
}

}  // namespace

const char* noteAttributeName(int attribute)
{
    return attribute >= 0 && attribute < kNumNoteAttributes ? kAttributeNames[attribute] : "";
}

double expressionValueWithoutPoints(int list)
{
    switch (static_cast<NoteExpression>(list)) {
    case NoteExpression::Volume:
        return 0.25;
    case NoteExpression::Pan:
    case NoteExpression::Tuning:
        return 0.5;
    // The resting value follows a preference read on each call, so it can change while the note
    // stays the same.
    case NoteExpression::Brightness:
        return Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional) ? 0.5 : 0.0;
    default:
        return 0.0;
    }
}

namespace {

constinit const AutomationPoints kNoPoints;

}  // namespace

NoteExpressionLists::NoteExpressionLists(const NoteExpressionLists& other)
{
    for (size_t i = 0; i < kNumNoteExpressions; ++i)
        if (other.lists_[i] && other.lists_[i]->capacity() > 0)
            lists_[i] = std::make_unique<AutomationPoints>(copyPoints(*other.lists_[i]));
}

NoteExpressionLists& NoteExpressionLists::operator=(const NoteExpressionLists& other)
{
    if (this != &other) {
        NoteExpressionLists copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const AutomationPoints& NoteExpressionLists::operator[](size_t list) const
{
    return lists_[list] ? *lists_[list] : kNoPoints;
}

AutomationPoints& NoteExpressionLists::edit(size_t list)
{
    if (!lists_[list])
        lists_[list] = std::make_unique<AutomationPoints>();
    return *lists_[list];
}

// On false the caller still owns the points, because an existing list is never replaced.
bool NoteExpressionLists::adopt(size_t list, std::unique_ptr<AutomationPoints>& points)
{
    if (lists_[list])
        return false;
    lists_[list] = std::move(points);
    return true;
}

// A field left out of this list takes its default in every copy, and in assigned notes too, since
// assignment goes through this constructor.
MidiNote::MidiNote(const MidiNote& other)
    : channel(other.channel), noteNum(other.noteNum), timeStamp(other.timeStamp), length(other.length),
      muted(other.muted), selected(other.selected), strumType(other.strumType),
      recordState(other.recordState), recordNoteId(other.recordNoteId), noteIndex(other.noteIndex),
      attributes(other.attributes), expressionEvents(other.expressionEvents), onItemIndex(other.onItemIndex),
      offItemIndex(other.offItemIndex)
{}

MidiNote& MidiNote::operator=(const MidiNote& other)
{
    if (this != &other) {
        MidiNote copy(other);
        *this = std::move(copy);
    }
    return *this;
}

double interpolateAutomation(const AutomationEvent& first, const AutomationEvent& second, double time)
{
    // The smallest normal float keeps a zero-length segment from dividing by zero.
    const double span = (second.timeStamp + 1.1754943508222875e-38) - first.timeStamp;
    const auto position = static_cast<float>((time - first.timeStamp) / span);
    // Rounds to the nearest of 2048 columns: position 0.25 gives 512.25, so column 512. Times
    // outside the segment use the first or last column.
    const float column = position * 2047.0f + 0.5f;
    int index = 0;
    if (column >= 2047.0f)
        index = 2047;
    else if (column > 0.0f)  // NaN stays 0
        index = static_cast<int>(column);
    // Only the first point's curve shapes the segment; the second point's curve belongs to the one
    // after it.
    const double shape = CurveShapeTable::instance().value(curveRow(first.curve), index);
    const double value = shape * (second.value - first.value) + first.value;
    // std::clamp would let NaN through, so it is caught beforehand.
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

// With points at 0, 1 and 2, time 1.5 gives 1 backward and 2 forward. A forward search past the
// last point answers the count, which is not a valid index.
int64_t findAutomationEventIndex(const AutomationPoints& points, double time, bool backward)
{
    if (points.empty())
        return -1;
    const auto count = static_cast<int64_t>(points.size());
    if (backward) {
        for (int64_t i = count - 1; i >= 0; --i)
            if (points[static_cast<size_t>(i)].timeStamp <= time)
                return i;
        return -1;
    }
    for (int64_t i = 0; i < count; ++i)
        if (points[static_cast<size_t>(i)].timeStamp >= time)
            return i;
    return count;
}

// Needs at least one point. Stored values are returned as they are; only interpolated ones are
// clamped to 0 to 1.
double automationValueAt(const AutomationPoints& points, double time, int64_t hint)
{
    const size_t count = points.size();
    if (count == 1 || time <= points.front().timeStamp)
        return points.front().value;
    if (time >= points.back().timeStamp)
        return points.back().value;
    size_t index = 0;
    // A hint within range is taken as the segment's first point without comparing its time, so the
    // caller must supply a current one.
    if (hint >= 0 && static_cast<size_t>(hint) < count) {
        index = static_cast<size_t>(hint);
    } else {
        const auto after =
            std::upper_bound(points.begin(), points.end(), time,
                             [](double t, const AutomationEvent& p) { return t < p.timeStamp; });
        // Cannot go below zero, because times up to the first point have already returned. Among
        // points sharing a time, the last is chosen.
        index = static_cast<size_t>(after - points.begin()) - 1;
    }
    if (index + 1 >= count)
        return points[index].value;
    const AutomationEvent& first = points[index];
    const AutomationEvent& second = points[index + 1];
    if (time == first.timeStamp || first.value == second.value)
        return first.value;
    return interpolateAutomation(first, second, std::max(time, first.timeStamp));
}

int64_t findAutomationEventIndex(const MidiNote& note, int list, double time, bool backward)
{
    if (!isValidList(list))
        return -1;
    return findAutomationEventIndex(note.expressionEvents[static_cast<size_t>(list)], time, backward);
}

double MidiNote::getExpressionStartValue(int list) const
{
    if (!isValidList(list))
        return 0.0;
    const AutomationPoints& points = expressionEvents[static_cast<size_t>(list)];
    if (points.empty())
        return expressionValueWithoutPoints(list);
    if (points.size() == 1 || points.front().timeStamp >= 0.0)
        return points.front().value;
    // The first point lies before the start here, so i - 1 and i enclose time 0.
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].timeStamp >= 0.0)
            return interpolateAutomation(points[i - 1], points[i], 0.0);
    return points.back().value;
}

double MidiNote::getExpressionEndValue(int list) const
{
    if (!isValidList(list))
        return 0.0;
    const AutomationPoints& points = expressionEvents[static_cast<size_t>(list)];
    if (points.empty())
        return expressionValueWithoutPoints(list);
    if (points.size() == 1 || length >= points.back().timeStamp)
        return points.back().value;
    // The decrement runs before the body, so i starts at the second-to-last point and i + 1 stays
    // valid. With points at 0, 1 and 4 and length 2, the segment from 1 to 4 is used, a third of
    // the way in.
    for (size_t i = points.size() - 1; i-- > 0;)
        if (points[i].timeStamp <= length)
            return interpolateAutomation(points[i], points[i + 1], length);
    return points.front().value;
}
