// The note grid's tuning layer: the curves of the notes' tuning points, their markers, the hit
// test that finds the point or segment under the pointer, and the pointer shape.
#include "source/GUI/PianoRoll/NoteGrid.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace vgui;

namespace {

// Half sizes in pixels. A marker is drawn 5 pixels out from its point but can be grabbed 9 pixels
// out, and a curve answers within 4 pixels above or below its line.
constexpr double kPointBox = 5.0;
constexpr double kPointHit = 9.0;
constexpr double kLineHit = 4.0;

// The shape of a tuning segment at `offset` of `width`: 0 at its start, 1 at its end, bent by
// the curve of its first point through the shared curvature table.
double segmentShape(double curve, double offset, double width)
{
    // A segment without width counts as finished, so two points at the same time form a step to
    // the second one and the division below never sees zero.
    if (width <= 0.0)
        return 1.0;
    const double u = std::clamp(offset / width, 0.0, 1.0);
    // The table row runs against the curve value: curve 1 gives row 0, curve 0.5 gives 127.5,
    // rounded to row 128. Both this and the offset are clamped, so a curve or position out of
    // range reads an edge of the table instead of memory outside it.
    const int row = std::clamp(int(std::lround((1.0 - curve) * 255.0)), 0, CurveShapeTable::kRows - 1);
    const int column = int(u * (CurveShapeTable::kColumns - 1) + 0.5);
    return CurveShapeTable::instance().valueDouble(row, column);
}

bool isStraight(double curve)
{
    return std::fabs(curve - 0.5) < 0.0001;
}

}  // namespace

// Point times count from the note's start, so the note's own time is added before scaling beats to
// pixels. An index past the end gives the note's start. The result is not clamped to the view,
// since off-screen points are still needed to shape the segments that cross its edge.
double NoteGrid::pitchPointX(const MidiNote& note, size_t point) const
{
    const auto& points = note.expressionEvents[2];
    const double time = point < points.size() ? points[point].timeStamp : 0.0;
    return getViewSize().left + (note.timeStamp + time - viewStart()) * getWidth() / visibleLength();
}

double NoteGrid::pitchPointY(const MidiNote& note, size_t point, const CRect& rect) const
{
    const auto& points = note.expressionEvents[2];
    const double value = point < points.size() ? points[point].value : 0.5;
    const double middle = (rect.top + rect.bottom) / 2.0;
    // The value range 0 to 1 spans 240 rows, with 0.5 on the note's own row. A value of 0.55
    // therefore lies 0.05 * 240 = 12 rows higher, and y shrinks as pitch rises.
    const double c = middle - (value - 0.5) * 240.0 * rowHeight;
    // The limits are the top of row 127 and the bottom of row 0, worked out from this note's row
    // and pulled in by half a marker. On note 120 a point 12 rows up would leave the grid, so it
    // is held inside row 127.
    const double low = rect.top - (127 - note.noteNum) * rowHeight + kPointBox;
    const double high = rect.top + (note.noteNum + 1) * rowHeight - kPointBox;
    // With very small rows the two limits can cross, and std::clamp is undefined when its lower
    // bound exceeds the upper, hence the max.
    return std::clamp(c, low, std::max(low, high));
}

bool NoteGrid::isPitchPointVisible(const MidiNote& note, size_t point) const
{
    const auto& points = note.expressionEvents[2];
    if (point >= points.size())
        return false;
    // A point is shown from the note's start up to and including its end. While recordState is 1
    // the stored length may lag behind, so the play position, measured from the note's start, can
    // push that limit further out.
    double limit = note.length;
    if (note.recordState == 1 && getController())
        limit = std::max(limit, getController()->getPlayPosition() - note.timeStamp);
    return points[point].timeStamp >= 0.0 && points[point].timeStamp <= limit;
}

// The test is on the marker's box and not its centre, so a marker cut by the border of the note
// area is still drawn.
bool NoteGrid::pitchPointBoxMeetsArea(double x, double y) const
{
    const CRect area = getNoteArea();
    return x + kPointBox >= area.left && x - kPointBox <= area.right && y + kPointBox >= area.top &&
           y - kPointBox <= area.bottom;
}

// -1 means none in the index fields, and it also lies outside the 0 to 1 range of hoverValue. The
// hit test starts from this state and relies on hoverPitchNote being negative until something is
// found.
void NoteGrid::resetHover()
{
    hoverPitchNote = -1;
    hoverPitchPoint = -1;
    hoverSegmentStart = -1;
    hoverSegmentEnd = -1;
    hoverValue = -1.0;
}

// Paints in layers, later ones on top: unselected notes, selected notes, the hovered note, notes
// being recorded, then the markers of selected and lassoed points. The first two loops skip the
// hovered note so that it is not drawn twice, which would darken its translucent colour.
void NoteGrid::drawPitchExpressions(CDrawContext* context)
{
    auto* clip = getClip();
    if (!clip || clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off)
        return;
    const auto& notes = clip->noteList();
    const CRect view = getViewSize();
    for (const auto& note : notes) {
        if (note->selected || note->noteIndex == hoverPitchNote || isRowHidden(note->noteNum))
            continue;
        CRect rect;
        getNoteRect(*note, true, rect);
        // Leaving the loop here needs the note list to be in order of start time. The loop over
        // selected notes makes no such assumption and visits them all.
        if (rect.left > view.right)
            break;
        drawPitchCurve(context, *note, rect);
    }
    for (const auto& note : clip->selectedNotes) {
        if (note->noteIndex == hoverPitchNote || isRowHidden(note->noteNum))
            continue;
        CRect rect;
        getNoteRect(*note, true, rect);
        drawPitchCurve(context, *note, rect);
    }
    // hoverPitchNote holds a noteIndex but is used as a position in the note list, so the two must
    // agree. The bounds check covers a list that has shrunk since the last hit test.
    if (hoverPitchNote >= 0 && size_t(hoverPitchNote) < notes.size()) {
        const MidiNote& note = *notes[size_t(hoverPitchNote)];
        CRect rect;
        getNoteRect(note, true, rect);
        if (hoverPitchPoint >= 0 && isPitchPointVisible(note, size_t(hoverPitchPoint))) {
            const double x = pitchPointX(note, size_t(hoverPitchPoint));
            const double y = pitchPointY(note, size_t(hoverPitchPoint), rect);
            if (pitchPointBoxMeetsArea(x, y)) {
                context->setFillColor(CColor(255, 255, 255, 64));
                context->drawEllipse(
                    CRect(std::round(x - 9.0), std::round(y - 9.0), std::round(x + 9.0), std::round(y + 9.0)),
                    kDrawFilled);
            }
        }
        drawPitchCurve(context, note, rect);
    }
    if (recordingClip)
        for (const auto& note : recordingClip->noteList()) {
            if (isRowHidden(note->noteNum))
                continue;
            CRect rect;
            getNoteRect(*note, true, rect);
            if (rect.left > view.right)
                break;
            drawPitchCurve(context, *note, rect);
        }
    if (!pitchExpressionMode)
        return;
    // The marker helper sets no colours, so both must be set before these two calls; otherwise the
    // markers would take the colour of the last curve drawn.
    context->setFrameColor(getColour(kPitchExpressionSelectedBorder));
    context->setFillColor(getColour(kPitchExpressionSelectedFill));
    drawPitchPointMarkers(context, clip->tuningPointSelection);
    if (auto* lasso = getController() ? getController()->getLassoSelection() : nullptr)
        drawPitchPointMarkers(context, lasso->tuningPoints);
}

// Draws one note's curve from left to right, carrying the last point passed in start and
// startCurve. Before the first point and after the last one the pitch is held flat, and a curve
// that runs on beyond the note's end is cut there at its interpolated height.
void NoteGrid::drawPitchCurve(CDrawContext* context, const MidiNote& note, const CRect& rect)
{
    const auto& points = note.expressionEvents[2];
    const size_t n = points.size();
    if (!pitchExpressionMode && n == 0)
        return;
    CColor colour = getColour(kPitchExpression);
    // Outside the tuning mode curves are a faint backdrop at 40 percent of their alpha, 255
    // becoming 102, and notes without points show nothing at all.
    if (!pitchExpressionMode)
        colour.alpha = uint8_t(int32_t(colour.alpha * 0.4));
    context->setFrameColor(colour);
    context->setFillColor(colour);
    context->setLineWidth(note.noteIndex == hoverPitchNote ? 2.0 : 1.0);
    const CRect area = getNoteArea();
    if (n == 0) {
        const double y = (rect.top + rect.bottom) / 2.0;
        context->drawLine(CPoint(rect.left, y), CPoint(rect.right, y));
        return;
    }
    auto marker = [&](double x, double y) {
        if (pitchExpressionMode)
            drawPitchMarker(context, CRect(x - kPointBox, y - kPointBox, x + kPointBox, y + kPointBox));
        // Drawing a marker leaves the line width at 1, so the hovered note's width of 2 has to be
        // restored before its next segment.
        context->setLineWidth(note.noteIndex == hoverPitchNote ? 2.0 : 1.0);
    };
    if (n == 1) {
        const double y = pitchPointY(note, 0, rect);
        if (y >= area.top && y <= area.bottom)
            context->drawLine(CPoint(rect.left, y), CPoint(rect.right, y));
        const double x = pitchPointX(note, 0);
        if (isPitchPointVisible(note, 0) && pitchPointBoxMeetsArea(x, y))
            marker(x, y);
        return;
    }
    // A note in recording is drawn as far as the playhead when that lies beyond its rectangle.
    double endX = rect.right;
    if (note.recordState == 1)
        endX = std::max(endX, playheadX());
    // The lead-in starts at the note's left edge at the height of the first point, which makes the
    // segment into point 0 horizontal.
    CPoint start(rect.left, pitchPointY(note, 0, rect));
    double startCurve = 0.5;
    size_t walked = 0;
    bool endedEarly = false;
    size_t endPoint = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = pitchPointX(note, i);
        const double y = pitchPointY(note, i, rect);
        const bool visible = isPitchPointVisible(note, i);
        if (x + kPointBox < area.left || x - kPointBox > area.right || !visible) {
            // Points are in time order, so the first one past the area or the note's end stops the
            // walk and becomes the target of the closing segment. Other skipped points, such as
            // those left of the area or before the note's start, just move the start along, so the
            // next segment begins at the right height.
            if (x - kPointBox > area.right || x > endX) {
                endedEarly = true;
                endPoint = i;
                break;
            }
            start = CPoint(x, y);
            startCurve = points[i].curve;
            walked = i + 1;
            continue;
        }
        const CPoint end(std::max(rect.left, x), y);
        const double curve = i == 0 ? 0.5 : startCurve;
        CPoint drawnStart = start;
        // The segment began before the note, so its height at the left edge is interpolated. With
        // start.x 80, end.x 120 and the edge at 100, the shape is read at offset 20 of 40 and
        // drawing begins at 100.
        if (start.x < rect.left && end.x > start.x) {
            const double f = segmentShape(curve, rect.left - start.x, end.x - start.x);
            drawnStart = CPoint(rect.left, start.y + f * (end.y - start.y));
        }
        drawCurveSegment(context, start, end, drawnStart, end, i == 0 ? 0.5 : curve);
        marker(x, y);
        start = CPoint(x, y);
        startCurve = points[i].curve;
        walked = i + 1;
    }
    // There is no further point to aim at, or even the first point lies past the end, so the
    // height of start is held up to endX.
    if (!endedEarly || endPoint == 0 || walked == n) {
        const double from = std::max(rect.left, start.x);
        if (endX > from)
            context->drawLine(CPoint(from, start.y), CPoint(endX, start.y));
        return;
    }
    const CPoint target(pitchPointX(note, endPoint), pitchPointY(note, endPoint, rect));
    const double from = std::max(start.x, rect.left);
    auto heightAt = [&](double x) {
        return start.y + segmentShape(startCurve, x - start.x, target.x - start.x) * (target.y - start.y);
    };
    // The shape is measured over the whole way to the target while drawing stops at endX. Passing
    // the cut point as the segment's end would squeeze the full bend into the visible part.
    drawCurveSegment(context, start, target, CPoint(from, heightAt(from)), CPoint(endX, heightAt(endX)),
                     startCurve);
}

// fullStart and fullEnd define the bend, drawnStart and drawnEnd the part to stroke. Everything is
// rounded to whole pixels first, so neighbouring segments meet on the same pixel.
void NoteGrid::drawCurveSegment(CDrawContext* context, CPoint fullStart, CPoint fullEnd, CPoint drawnStart,
                                CPoint drawnEnd, double curve)
{
    auto roundPoint = [](CPoint& p) {
        p.x = std::floor(p.x + 0.5);
        p.y = std::floor(p.y + 0.5);
    };
    roundPoint(fullStart);
    roundPoint(fullEnd);
    roundPoint(drawnStart);
    roundPoint(drawnEnd);
    const double width = fullEnd.x - fullStart.x;
    if (isStraight(curve) || drawnStart.y == drawnEnd.y || width <= 0.0) {
        context->drawLine(drawnStart, drawnEnd);
        return;
    }
    auto path = context->createGraphicsPath();
    if (!path)
        return;
    path->beginSubpath(drawnStart);
    // Steps one pixel at a time and stops short of the end, which is then added exactly. With
    // fullStart.x 10 and a drawn part from 13 to 16, j takes 3, 4 and 5, giving x 13, 14 and 15
    // before the final 16.
    for (double j = drawnStart.x - fullStart.x; j < drawnEnd.x - fullStart.x; j += 1.0)
        path->addLine(
            CPoint(fullStart.x + j, fullStart.y + segmentShape(curve, j, width) * (fullEnd.y - fullStart.y)));
    path->addLine(drawnEnd);
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

void NoteGrid::drawPitchMarker(CDrawContext* context, const CRect& box)
{
    context->setLineWidth(1.0);
    // A box from 20 to 30 gives an ellipse from 21 to 30, so the marker is 9 pixels wide and has a
    // centre pixel.
    context->drawEllipse(CRect(std::round(box.left) + 1.0, std::round(box.top) + 1.0,
                               std::round(box.left) + 10.0, std::round(box.bottom)),
                         kDrawFilledAndStroked);
}

void NoteGrid::drawPitchPointMarkers(CDrawContext* context, const std::vector<ExpressionPointRef>& points)
{
    for (const auto& [note, point] : points) {
        // Selections refer to points by note and index, so an entry with a null note or an index
        // beyond the note's present points is skipped.
        if (!note || point < 0 || size_t(point) >= note->expressionEvents[2].size())
            continue;
        CRect rect;
        getNoteRect(*note, true, rect);
        const double x = pitchPointX(*note, size_t(point));
        const double y = pitchPointY(*note, size_t(point), rect);
        if (pitchPointBoxMeetsArea(x, y) && isPitchPointVisible(*note, size_t(point)))
            drawPitchMarker(context, CRect(x - kPointBox, y - kPointBox, x + kPointBox, y + kPointBox));
    }
}

// Fills the hover fields that drawing and the pointer shape read. A point beats a curve: the first
// curve found is kept as a candidate while the search goes on, and a point found later, even on
// another note, replaces it and ends the search.
void NoteGrid::hitTestPitchExpression(const CPoint& p)
{
    resetHover();
    auto* clip = getClip();
    if (!clip || !pitchExpressionMode || clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off)
        return;
    auto examine = [&](const MidiNote& note) {
        if (isRowHidden(note.noteNum))
            return;
        CRect rect;
        getNoteRect(note, true, rect);
        if (p.x < rect.left || p.x > rect.right)
            return;
        const auto& points = note.expressionEvents[2];
        if (points.empty()) {
            if (hoverPitchNote < 0) {
                const double y = std::floor((rect.top + rect.bottom) / 2.0 + 0.5);
                if (std::fabs(p.y - y) <= kLineHit) {
                    // A note without points answers along its centre line with the neutral value
                    // 0.5. Both segment ends stay -1, as there is nothing to bend.
                    hoverPitchNote = int32_t(note.noteIndex);
                    hoverValue = 0.5;
                }
            }
            return;
        }
        double previousX = 0.0;
        double previousY = 0.0;
        for (size_t i = 0; i < points.size(); ++i) {
            const double x = pitchPointX(note, i);
            const double y = pitchPointY(note, i, rect);
            // The box is half open: for x 100 it takes 91 but not 109.
            if (x - kPointHit <= p.x && p.x < x + kPointHit && y - kPointHit <= p.y && p.y < y + kPointHit) {
                hoverPitchNote = int32_t(note.noteIndex);
                hoverPitchPoint = int32_t(i);
                hoverSegmentStart = -1;
                hoverSegmentEnd = -1;
                return;
            }
            if (hoverPitchNote < 0) {
                // previousX starts at 0, so the flat lead-in is handled as a segment ending at
                // point 0, reported as start -1 and end 0. The flat tail after the last point is
                // reported the other way round, with end -1.
                if (previousX <= p.x && p.x <= x) {
                    double height = y;
                    if (i > 0 && y != previousY)
                        height =
                            previousY + segmentShape(points[i - 1].curve, p.x - previousX, x - previousX) *
                                            (y - previousY);
                    height = std::round(height);
                    if (std::fabs(p.y - height) > kLineHit)
                        return;
                    hoverPitchNote = int32_t(note.noteIndex);
                    hoverSegmentStart = int32_t(i) - 1;
                    hoverSegmentEnd = int32_t(i);
                    if (i == 0) {
                        hoverValue = points[0].value;
                    } else {
                        const double t = beatAt(p, false);
                        const double t0 = note.timeStamp + points[i - 1].timeStamp;
                        const double t1 = note.timeStamp + points[i].timeStamp;
                        // The value is interpolated in beats rather than pixels. DBL_MIN keeps two
                        // points at the same time from dividing by zero, and the clamp catches the
                        // huge quotient that can result. For values 0.5 and 0.6 and a shape of
                        // 0.25, hoverValue becomes 0.525.
                        const double u = (t - t0) / (t1 - t0 + DBL_MIN);
                        const double g = segmentShape(points[i - 1].curve, std::clamp(u, 0.0, 1.0), 1.0);
                        hoverValue = std::clamp(
                            points[i - 1].value + g * (points[i].value - points[i - 1].value), 0.0, 1.0);
                    }
                    return;
                }
                if (i + 1 == points.size() && p.x > x && std::fabs(p.y - std::round(y)) <= kLineHit) {
                    hoverPitchNote = int32_t(note.noteIndex);
                    hoverSegmentStart = int32_t(i);
                    hoverSegmentEnd = -1;
                    hoverValue = points[i].value;
                }
            }
            // Later points lie further right, so once a point is past the pointer the rest need no
            // test.
            if (x > p.x)
                return;
            previousX = x;
            previousY = y;
        }
    };
    const auto selected = clip->selectedNotes;
    // Selected notes are drawn above the others and later notes above earlier ones, so searching
    // selected notes first and both lists backwards favours what is visible on top.
    for (auto note = selected.rbegin(); note != selected.rend(); ++note) {
        examine(**note);
        if (hoverPitchNote >= 0 && hoverPitchPoint >= 0)
            return;
    }
    if (hoverPitchNote >= 0 && hoverPitchPoint >= 0)
        return;
    const auto& notes = clip->noteList();
    for (auto note = notes.rbegin(); note != notes.rend(); ++note) {
        if ((*note)->selected)
            continue;
        examine(**note);
        if (hoverPitchNote >= 0 && hoverPitchPoint >= 0)
            return;
    }
}

// Works from the hover fields, so the hit test for the same position has to run first. Over a
// curve without Alt and the left button the default pointer stays.
void NoteGrid::updateCursor(const CPoint& where, const CButtonState& buttons)
{
    auto* clip = getClip();
    if (!getFrame() || !clip)
        return;
    int32_t shape = kCursorDefault;
    const bool folded = clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    if (buttons.isRightButton()) {
        shape = kCursorDefault;
    } else if (pitchExpressionMode && !folded && hoverPitchPoint >= 0) {
        shape = kCursorSizeAll;
    } else if (pitchExpressionMode && !folded && hoverPitchNote >= 0 && buttons.isLeftButton() &&
               (buttons.getModifierState() & kAlt)) {
        // The vertical arrow needs a segment with a point at both ends. The lead-in (-1, 0), the
        // tail (n - 1, -1) and a note without points (-1, -1) all fail this test.
        shape =
            (0 <= hoverSegmentStart && hoverSegmentStart < hoverSegmentEnd) ? kCursorVSize : kCursorDefault;
    } else if (hoverPitchNote < 0) {
        for (const auto& note : clip->noteList()) {
            CRect rect;
            if (!getNoteRect(*note, false, rect))
                continue;
            if (rect.left > where.x)
                break;
            if (where.x >= rect.left && where.x < rect.right && where.y >= rect.top &&
                where.y < rect.bottom) {
                // Within kEdgeZone of either end the pointer shows resizing, elsewhere moving. A
                // note narrower than two zones has no moving part.
                shape = (where.x - rect.left < kEdgeZone || rect.right - where.x < kEdgeZone)
                            ? kCursorHSize
                            : kCursorSizeAll;
                break;
            }
        }
    }
    cursorShape_ = shape;
    getFrame()->setCursor(CCursorType(shape));
}
