// Reducing recorded curves: trimming a note's expression list to the note's span, thinning it to
// the points that carry its shape, and compacting an automation lane.
#include "source/Modules/Clips/MidiClip.h"

#include <limits>
#include <optional>

namespace {

// Which way the value runs from one point to the next, whatever the time between them; the reducer
// keeps a point where this changes.
enum class Direction
{
    Rising,
    Falling,
    Flat,
};

// A value that is not a number counts as falling.
Direction directionOf(const AutomationEvent& from, const AutomationEvent& to)
{
    if (to.value > from.value)
        return Direction::Rising;
    if (to.value == from.value)
        return Direction::Flat;
    return Direction::Falling;
}

AutomationEvent holdPoint(double time, double value)
{
    return {time, value, 0.5, false};
}

// Keeps the turning points of a list, one point in every ten along a stretch of one direction and
// every point after a gap of an eighth of a beat. Flagged points (compaction only) are always
// kept; thinning passes no flags and a keep-until time before every point.
class CurveReducer
{
public:
    // Holds the source list by reference, so that list must stay unchanged until run() returns;
    // the result is built apart from it in out_.
    CurveReducer(const AutomationPoints& points, bool useFlags) : p_(points), flags_(useFlags)
    {
        out_.reserve(clip_capacity::forPoints(points.size()));
    }

    // Needs at least one point, which both callers ensure by returning early for fewer than two.
    // The result is moved out at the end, so a reducer serves for one run.
    AutomationPoints run(double keepUntil)
    {
        const size_t n = p_.size();
        size_t i = 1;
        if (flagged(0)) {
            take(0);
        } else {
            if (p_[0].timeStamp != 0.0)
                take(0);
            // Of the unflagged points at time 0 that open the list, only the last is kept: times
            // 0, 0, 0, 1 move i to 3 and take point 2.
            while (i < n && p_[i].timeStamp == 0.0 && !flagged(i))
                ++i;
            take(i - 1);
        }
        while (i < n && p_[i].timeStamp <= keepUntil)
            take(i++);
        if (i < n) {
            Direction previous = directionOf(p_[i - 1], p_[i]);
            int counter = 0;
            while (i + 1 < n) {
                if (p_[i].timeStamp == p_[i + 1].timeStamp)
                    while (i + 2 < n && p_[i + 2].timeStamp == p_[i].timeStamp && !flagged(i))
                        ++i;
                const Direction direction = directionOf(p_[i], p_[i + 1]);
                if (direction != previous || direction == Direction::Flat) {
                    take(i);
                    counter = 0;
                    // After a turn, the old value is repeated at the next point's time, so the
                    // curve stays level until there. Two flagged neighbours get no such point
                    // between them.
                    if (direction != Direction::Flat) {
                        if (!(flagged(i) && flagged(i + 1)))
                            out_.push_back(holdPoint(p_[i + 1].timeStamp, p_[i].value));
                    } else {
                        // Skips the inside of a level stretch: with values 3, 3, 3, 5 the first 3
                        // is taken above, the second is passed over, and the third is taken in the
                        // next round, where the direction changes to rising.
                        while (i + 2 < n && p_[i + 2].value == p_[i].value && !flagged(i + 1))
                            ++i;
                    }
                } else if (counter == 10 || flagged(i) ||
                           (i != 0 && p_[i].timeStamp - p_[i - 1].timeStamp >= 0.125)) {
                    // The counter restarts here and is raised below, so it reads 10 again ten
                    // points further on. The gap is measured from the source point just before,
                    // not from the last one kept.
                    take(i);
                    counter = 0;
                }
                previous = direction;
                ++i;
                ++counter;
            }
        }
        while (i < n)
            take(i++);
        take(n - 1);
        return std::move(out_);
    }

private:
    bool flagged(size_t i) const { return flags_ && p_[i].selected; }

    // Each source point once, even where two rules pick it.
    void take(size_t i)
    {
        // Relies on indices being offered in ascending order: anything at or below the last one
        // taken counts as done. Hold points go straight to out_ and do not count.
        if (taken_ && *taken_ >= i)
            return;
        out_.push_back(p_[i]);
        taken_ = i;
    }

    const AutomationPoints& p_;
    bool flags_;
    AutomationPoints out_;
    std::optional<size_t> taken_;
};

}  // namespace

// Cuts the list to the span from 0 to the note's length, relying on points in time order. Where a
// cut falls between two points, a hold point with the interpolated value replaces what lay
// outside.
void MidiNote::trimExpressionList(int list)
{
    if (list < 0 || list >= kNumNoteExpressions)
        return;
    AutomationPoints* made = expressionEvents.madeList(static_cast<size_t>(list));
    if (!made || made->empty())
        return;
    AutomationPoints& p = *made;
    if (p.front().timeStamp < 0.0) {
        size_t first = 0;
        while (first < p.size() && p[first].timeStamp < 0.0)
            ++first;
        if (first == p.size()) {
            // The whole list lies before the note: its last point survives, moved to the start.
            p.erase(p.begin(), p.end() - 1);
            p.front().timeStamp = 0.0;
            return;
        }
        const double value = interpolateAutomation(p[first - 1], p[first], 0.0);
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(first), holdPoint(0.0, value));
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(first));
    }
    if (length < p.back().timeStamp) {
        size_t last = p.size();
        while (last > 0 && p[last - 1].timeStamp > length)
            --last;
        if (last == 0) {
            p.erase(p.begin() + 1, p.end());
            p.front().timeStamp = length;
            return;
        }
        const size_t before = last - 1;
        const double value = interpolateAutomation(p[before], p[before + 1], length);
        // At least one point lies past the end here, so erasing before the append means that the
        // list never outgrows its former size.
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(before + 1), p.end());
        p.push_back(holdPoint(length, value));
    }
}

void MidiNote::thinExpressionList(int list)
{
    if (list < 0 || list >= kNumNoteExpressions)
        return;
    AutomationPoints* points = expressionEvents.madeList(static_cast<size_t>(list));
    if (!points || points->size() < 2)
        return;
    *points = CurveReducer(*points, false).run(-std::numeric_limits<double>::infinity());
}

void compactAutomationLane(MidiClip& clip, int lane, double keepUntil)
{
    if (!isAutomationDest(lane) || !clip.lanes[static_cast<size_t>(lane)])
        return;
    AutomationPoints& points = *clip.lanes[static_cast<size_t>(lane)];
    if (points.size() < 2)
        return;
    // The reducer reads the lane while it builds a separate list; the lane is replaced only once
    // that list is complete.
    points = CurveReducer(points, true).run(keepUntil);
}
