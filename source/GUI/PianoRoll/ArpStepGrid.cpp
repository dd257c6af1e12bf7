/*
 * Turns the general note grid into an editor for arp patterns, where rows are steps through the
 * held notes and two special rows stay fixed at the bottom. The geometry methods keep the fixed
 * rows apart from the scrolled ones, and drawing and dragging follow the same split. heldNotes and
 * offset decide the row tints and, with the wrap settings, the note labels; highlightedRows is the
 * sorted list that the phantom wrap counts through. draw fills drawPass_ once for the note hooks
 * that run inside it.
 */
#include "source/GUI/PianoRoll/ArpStepGrid.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/Modules/Clips/MidiNote.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vgui;

namespace {

constexpr double kArpPointBox = 5.0;
constexpr int32_t kArpHighestStepRow = 23;

// Parametric clip of the segment a-b to x <= right and top <= y <= bottom; false when nothing
// is left.
bool clipHatchLine(CPoint& a, CPoint& b, double right, double top, double bottom)
{
    // t0 and t1 bound the part still kept, as fractions of the way from a to b. Each limit can
    // only narrow them, and the segment is gone once t0 passes t1.
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    auto limit = [&](double p, double q) {
        // p is the movement towards a border and q the room left before it. With p at 0 the
        // segment runs parallel and is kept if it lies inside. A negative p enters and raises t0,
        // a positive p leaves and lowers t1: from x 0 to 10 with right at 4, p is 10, q is 4 and
        // t1 becomes 0.4.
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!limit(dx, right - a.x) || !limit(-dy, a.y - top) || !limit(dy, bottom - a.y))
        return false;
    // Both new ends are computed from the old a, so a may be overwritten only after b.
    const CPoint start(a.x + t0 * dx, a.y + t0 * dy);
    b = CPoint(a.x + t1 * dx, a.y + t1 * dy);
    a = start;
    return true;
}

}  // namespace

ArpNoteGrid::ArpNoteGrid(const CRect& size, IVellControlListener* listener, int32_t tag)
    : NoteGrid(size, listener, tag)
{}

void ArpNoteGrid::setClip(ControllerClipBase* clip)
{
    // The base class has to take the clip first, because the highlighting looks it up through
    // getClip().
    NoteGrid::setClip(clip);
    updateHighlightedRows();
}

ControllerArpClip* ArpNoteGrid::patternClip() const
{
    auto* clip = dynamic_cast<ControllerArpClip*>(getClip());
    // Null stands for a clip of another kind as well as for an arp clip with another shape, so
    // callers also use the result as a yes or no.
    return clip && clip->getShape() == ControllerArpClip::kShapePattern ? clip : nullptr;
}

int32_t ArpNoteGrid::rangeWrapMode() const
{
    auto* clip = dynamic_cast<ControllerArpClip*>(getClip());
    if (!clip)
        return kWrapNormal;
    // Adding 0.5 before the cut rounds to the nearest mode, so 1.6 becomes 2, and the clamp keeps
    // the result among the three modes.
    return std::clamp(int32_t(clip->getEffectiveParamValue(kRangeWrapModeIndex, -1) + 0.5), 0, 2);
}

int32_t ArpNoteGrid::playbackMode() const
{
    auto* clip = dynamic_cast<ControllerArpClip*>(getClip());
    if (!clip)
        return 0;
    return std::clamp(int32_t(std::round(clip->getEffectiveParamValue(kPlaybackModeIndex, -1))), 0, 8);
}

void ArpNoteGrid::updateHighlightedRows()
{
    highlightedRows.clear();
    if (patternClip() && rangeWrapMode() == kWrapPhantom) {
        for (const int32_t note : heldNotes) {
            if (note < 0 || note > 127)
                continue;
            // A held note marks its pitch class in every octave: 64 starts at 4 and goes on with
            // 16, 28 and so on up to 124. Held notes an octave apart yield the same rows, hence
            // the search before each insertion.
            for (int32_t value = note % 12; value < 128; value += 12)
                if (std::find(highlightedRows.begin(), highlightedRows.end(), value) == highlightedRows.end())
                    highlightedRows.push_back(value);
        }
        // labelNumber runs a binary search on this list, which needs ascending order.
        std::sort(highlightedRows.begin(), highlightedRows.end());
    }
    invalid();
    // A changed value makes the control dirty for the next redraw.
    setValue(getValue() == -1.f ? 0.f : -1.f);
}

// --- geometry ------------------------------------------------------------------------------------

int32_t ArpNoteGrid::yToRow(double y) const
{
    const double height = getHeight();
    const double local = y - getViewSize().top;
    // The bottom strip answers without regard to scrolling. With a height of 200, rows of 10 and
    // 20 visible rows, a local y of 195 gives row 0 and 185 gives row 1; anything higher up goes
    // to the base class.
    if (local >= height - 2.0 * rowHeight)
        return int32_t(std::floor((height - local) / height * visibleRows()));
    return NoteGrid::yToRow(y);
}

bool ArpNoteGrid::getNoteRect(const MidiNote& note, bool includeHidden, CRect& rect) const
{
    int32_t rowIndex = -1;
    if (auto* notes = getNoteController()) {
        const auto& rows = notes->getVisibleRows();
        const auto found = std::find(rows.begin(), rows.end(), note.noteNum);
        rowIndex = found == rows.end() ? -1 : int32_t(found - rows.begin());
    }
    const double height = getHeight();
    // Indices 0 and 1 are the fixed rows. With includeHidden set they are placed like scrolled
    // rows, and the visibility tests are skipped.
    const bool special = !includeHidden && (rowIndex == 0 || rowIndex == 1);
    double top = 0.0;
    if (special) {
        // Independent of firstRow(): with a height of 200 and rows of 10, index 0 starts at 191
        // and index 1 at 181, before the view's own offset is added.
        top = height + 1.0 - (rowIndex + 1) * rowHeight;
    } else {
        if (!includeHidden && rowIndex < 0)
            return false;
        // Counts from the scroll position. A result below 2 would fall on the fixed rows, so such
        // a note is reported as not visible.
        const double rel = rowIndex - std::floor(firstRow());
        if (!includeHidden && (rel < 2.0 || rel > std::floor(visibleRows()) + 1.0))
            return false;
        top = height + 1.0 - (rel + 1.0 - rowFraction()) * rowHeight;
    }
    const CRect view = getViewSize();
    const double width = view.getWidth();
    // A very short note is widened for display only; the note itself is not changed.
    const double length = std::max(note.length, kMinDrawnLength);
    // Time becomes pixels here. In a view 800 wide that starts at 4 and shows a length of 8, a
    // note at 5 with length 2 runs from 101 to 300, the extra pixel leaving a gap to the note
    // before it.
    const double x0 = (note.timeStamp - viewStart()) * width / visibleLength();
    rect = CRect(x0 + 1.0, top, x0 + length * width / visibleLength(), top + rowHeight - 1.0);
    rect.normalize();
    rect.offset(view.left, view.top);
    if (includeHidden)
        return true;
    // Scrolled notes count as visible only down to the edge of the fixed rows, notes on the fixed
    // rows down to the view's bottom.
    const double bottomLimit = special ? view.bottom : view.bottom - (2.0 * rowHeight - 1.0);
    return rect.right >= view.left && rect.left <= view.right && rect.bottom >= view.top &&
           rect.top <= bottomLimit;
}

CRect ArpNoteGrid::getNoteArea() const
{
    CRect area = getViewSize();
    area.bottom -= 2.0 * rowHeight - 1.0;
    return area;
}

void ArpNoteGrid::clipToNoteArea(int32_t noteNum, CRect& rect) const
{
    NoteGrid::clipToNoteArea(noteNum, rect);
    // A step note that is partly scrolled out must not cover the fixed rows. The outer max stops
    // the bottom from rising above the top, which leaves an empty rectangle instead of an inverted
    // one.
    if (noteNum >= kLowestStepRow && noteNum <= kArpHighestStepRow - 1)
        rect.bottom = std::max(std::min(rect.bottom, getViewSize().bottom - 2.0 * rowHeight), rect.top);
}

double ArpNoteGrid::pitchPointY(const MidiNote& note, size_t point, const CRect& rect) const
{
    const auto& points = note.expressionEvents[2];
    // A point index beyond the list falls back to 0.5, the middle of the note.
    const double value = point < points.size() ? points[point].value : 0.5;
    const double middle = (rect.top + rect.bottom) / 2.0;
    // The range 0 to 1 spans 240 rows around the middle, so a value of 0.525 lies 6 rows above it.
    const double c = middle - (value - 0.5) * 240.0 * rowHeight;
    // The limits are counted from the note's own row: for note 20 they lie 3 rows above its top
    // and 45 rows below it, each drawn in by kArpPointBox. The max in the return keeps the bounds
    // in the order std::clamp requires.
    const double low = rect.top - (kArpHighestStepRow - note.noteNum) * rowHeight + kArpPointBox;
    const double high = rect.top + (note.noteNum + 25) * rowHeight - kArpPointBox;
    return std::clamp(c, low, std::max(low, high));
}

int32_t ArpNoteGrid::labelNumber(const MidiNote& note) const
{
    // A result of -1 means that the step has no note to name.
    if (!patternClip() || heldNotes.empty())
        return -1;
    const int32_t i = offset + note.noteNum;
    const int32_t n = int32_t(heldNotes.size());
    const int32_t wraps = std::max(wrapRange, 0) + 1;
    int32_t result = -1;
    switch (rangeWrapMode()) {
    case kWrapNormal: {
        // Adding n corrects the negative remainder C++ gives for steps below 0. With 60, 64 and 67
        // held, two wraps and a transposition of 12, step 4 is index 1 in round 1 and gives 76,
        // while step 7 is in round 2, which wraps to 0 and gives 64 again.
        const int32_t j = ((i % n) + n) % n;
        const int32_t q = int32_t(std::floor(double(i) / n));
        result = heldNotes[size_t(j)] + (q % wraps) * wrapTranspose;
        break;
    }
    case kWrapPhantom: {
        // Counting starts at the first highlighted row not below phantomNote. The step is first
        // reduced by notes times wraps, so with 3 held notes and 2 wraps step 7 lands where step 1
        // does. A position outside the list gives no label.
        const auto first = std::lower_bound(highlightedRows.begin(), highlightedRows.end(), phantomNote);
        const int64_t j = int64_t(first - highlightedRows.begin()) + int64_t(i) % (int64_t(n) * wraps);
        if (j >= 0 && j < int64_t(highlightedRows.size()))
            result = highlightedRows[size_t(j)];
        break;
    }
    default:
        // Without wrapping, only steps that index a held note directly have a result.
        if (i >= 0 && i < n)
            result = heldNotes[size_t(i)];
        break;
    }
    return result >= 0 && result <= 127 ? result : -1;
}

// --- drawing -------------------------------------------------------------------------------------

ArpNoteGrid::RowTint ArpNoteGrid::rowTint(int32_t step, size_t held, bool folded)
{
    if (folded)
        return RowTint::Black;
    const int32_t n = int32_t(held);
    // With nothing held there are no groups to show, so step 0 alone is marked as the reference.
    if (n == 0)
        return step == 0 ? RowTint::Root : RowTint::White;
    if (step >= 0 && step < n)
        return RowTint::Root;
    // Blocks of n rows alternate on both sides of the root block. With 3 held notes, steps 3 to 5
    // are group 1 and black, 6 to 8 are group 2 and white; below, -1 to -3 are black and -4 to -6
    // white.
    const int32_t group = step >= n ? step / n : std::abs(step + 1 - n) / n;
    return group % 2 == 1 ? RowTint::Black : RowTint::White;
}

void ArpNoteGrid::drawRows(CDrawContext* context)
{
    auto* controller = getController();
    auto* clip = patternClip();
    if (!controller || !clip)
        return;
    context->setLineWidth(1.0);
    context->setFrameColor(getColour(kBackgroundLines));
    const double height = getHeight();
    const double width = std::round(getWidth());
    context->setFillColor(getColour(kRowNotInScale));
    context->drawRect(CRect(0., std::round(height - rowHeight), width, std::round(height)), kDrawFilled);
    context->drawRect(CRect(0., std::round(height - 2.0 * rowHeight), width, std::round(height - rowHeight)),
                      kDrawFilled);
    for (const double y : {height, height - rowHeight, height - 2.0 * rowHeight})
        context->drawLine(CPoint(0., y), CPoint(width, y));

    // Scrolled rows can be cut by the lower edge, so they are clipped above the fixed rows drawn
    // before. The area is intersected with the caller's clip, which is restored at the end.
    CRect saved;
    context->getClipRect(saved);
    CRect above(0., 0., getWidth(), height - 2.0 * rowHeight);
    above.bound(saved);
    context->setClipRect(above);
    const bool folded = clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    const int32_t rowCount = getNoteController() ? int32_t(getNoteController()->getVisibleRows().size()) : 0;
    const double fraction = rowFraction();
    const int32_t first = int32_t(std::floor(firstRow()));
    const int32_t count = int32_t(std::floor(visibleRows()));
    for (int32_t i = 0; i < count; ++i) {
        // The 2 skips the fixed rows, which come first in the visible rows.
        const int32_t row = rowToPitch(first + i + 2);
        if (row < controller->getMinRow())
            continue;
        const double top = std::round(height - 3.0 * rowHeight + (fraction - i) * rowHeight);
        const double bottom = std::round(height - 2.0 * rowHeight + (fraction - i) * rowHeight);
        switch (rowTint(row + offset, heldNotes.size(), folded)) {
        case RowTint::Root:
            context->setFillColor(getColour(kRowRootKey));
            break;
        case RowTint::Black:
            context->setFillColor(getColour(kRowBlackKey));
            break;
        case RowTint::White:
            context->setFillColor(getColour(kRowWhiteKey));
            break;
        }
        context->drawRect(CRect(0., top, width, bottom), kDrawFilled);
        if (!folded || i < rowCount - 2)
            context->drawLine(CPoint(0., bottom), CPoint(width, bottom));
    }
    context->setClipRect(saved);
}

void ArpNoteGrid::drawNoteLabel(CDrawContext* context, const MidiNote& note, const CRect& rect,
                                const CRect& rounded, const CRect& inner, bool barShown)
{
    if (note.noteNum == kStrumRow)
        return;
    const CRect view = getViewSize();
    CRect box = rect;
    box.offset(0.0, barShown ? -2.0 : -1.0);
    box.bound(view);
    if (note.noteNum >= kLowestStepRow && note.noteNum < kArpHighestStepRow)
        box.bottom = std::max(std::min(box.bottom, view.bottom - 2.0 * rowHeight), box.top);
    if (note.noteNum == kAccentRow) {
        context->drawString(">", box, kCenterText);
        return;
    }
    // With notes held, the label is the resulting note, and a step that yields none stays blank.
    if (!heldNotes.empty()) {
        if (labelNumber(note) >= 0)
            NoteGrid::drawNoteLabel(context, note, box, rounded, inner, barShown);
        return;
    }
    // Without held notes the step number itself is drawn, provided more than 10 pixels of the box
    // remain inside the scrolled area at either end.
    if (box.bottom - view.top > 10.0 && view.bottom - (2.0 * rowHeight - 1.0) - box.top > 10.0)
        context->drawString(std::to_string(note.noteNum), box, kCenterText);
}

void ArpNoteGrid::draw(CDrawContext* context)
{
    // The clip's shape and playback mode are looked up once per redraw instead of once per note.
    // Clearing the struct afterwards matters, because the hooks ask the clip directly whenever
    // active is false.
    drawPass_ = {true, patternClip() != nullptr, playbackMode() == kReversePlayback};
    NoteGrid::draw(context);
    drawPass_ = {};
}

void ArpNoteGrid::drawNoteExtras(CDrawContext* context, const MidiNote& note, const CRect& rect,
                                 const CRect& rounded, const CRect& inner)
{
    if (!(drawPass_.active ? drawPass_.pattern : patternClip() != nullptr))
        return;
    if (note.noteNum == kStrumRow)
        drawStrumHatch(context, note, rect, rounded, inner);
    else if (note.noteNum >= kLowestStepRow && note.noteNum <= kArpHighestStepRow)
        drawGateShading(context, inner);
}

void ArpNoteGrid::drawStrumHatch(CDrawContext* context, const MidiNote& note, const CRect& rect,
                                 const CRect& rounded, const CRect& inner)
{
    const double l = std::round(rect.left);
    const double t = std::round(rect.top);
    const double r = std::round(rect.right);
    const double b = std::round(rect.bottom);
    // The gap is a quarter of the note's width scaled by its first attribute, plus one pixel: at
    // 100 pixels per unit, length 2 and attribute 0.5 give 26. The lower bound of 1 also ensures
    // that the loops below advance.
    const double spacing = std::max(getWidth() / visibleLength() * std::max(note.length, 0.0) *
                                            std::max(note.attributes[0], 0.0) * 0.25 +
                                        1.0,
                                    1.0);
    // The lean equals one gap, so the foot of each line lies under the head of its neighbour; up
    // strums lean to the left.
    const double lean = note.strumType == MidiNote::Up ? -spacing : spacing;
    double top = l;
    // Straight to the first line that reaches the inner rectangle.
    if (top < inner.left && top + lean < inner.left)
        top += std::floor((inner.left - std::max(top, top + lean)) / spacing) * spacing;
    // The jump above is rounded down, so this adds whatever steps are left.
    while (top < inner.left && top + lean < inner.left)
        top += spacing;
    const CColor frame = context->getFrameColor();
    context->setLineWidth(2.0);
    for (; top < inner.right || top + lean < inner.right; top += spacing) {
        CColor colour = frame;
        // Lines fade towards the right, from alpha 255 at the left edge through 139 halfway to 23
        // at the right edge. A rectangle without width is not divided by and gets no fade.
        const double fade = r > l ? std::trunc((top - l) / (r - l) * 232.0) : 0.0;
        colour.alpha = uint8_t(255 - int32_t(std::clamp(fade, 0.0, 254.0)));
        CPoint from(top + lean, b);
        CPoint to(top, t + 1.0);
        if (!clipHatchLine(from, to, rounded.right, rounded.top, rounded.bottom))
            continue;
        context->setFrameColor(colour);
        context->drawLine(from, to);
    }
    context->setLineWidth(1.0);
    // The colour was changed line by line, so the caller's is put back for what is drawn next.
    context->setFrameColor(frame);
}

void ArpNoteGrid::drawGateShading(CDrawContext* context, const CRect& inner)
{
    const double percent = std::clamp(gate, 0.0, 100.0);
    if (gate == 100.0 || percent >= 100.0)
        return;
    // The shaded part is what the gate leaves over: at gate 75, a note 80 wide is shaded over its
    // last 20 pixels, or over its first 20 in reverse playback.
    const double g = inner.getWidth() * percent * 0.01;
    CRect shade(inner.left + g, std::round(inner.top - 2.0), inner.right, std::round(inner.bottom));
    if (drawPass_.active ? drawPass_.reverse : playbackMode() == kReversePlayback) {
        shade.left = inner.left;
        shade.right = inner.right - g;
    }
    context->setFillColor(getColour(kNoteGateShading));
    context->drawRect(shade, kDrawFilled);
}

// --- dragging ------------------------------------------------------------------------------------

bool ArpNoteGrid::allSelectedOnStrumRow() const
{
    auto* clip = getClip();
    // An empty selection counts as true here, since all_of finds nothing against it; a missing
    // clip gives false.
    return clip && std::all_of(clip->selectedNotes.begin(), clip->selectedNotes.end(),
                               [](const NoteRef& note) { return note->noteNum == kStrumRow; });
}

void ArpNoteGrid::moveSelectionPreview(double beats, int32_t rows, int32_t octaves, const NoteRef& anchor,
                                       bool fromKey)
{
    // Moves in time or by octaves are left to the base class. Only a move by rows is handled here,
    // and it is passed on without an octave part.
    if (rows == 0) {
        NoteGrid::moveSelectionPreview(beats, 0, octaves, anchor, fromKey);
        return;
    }
    auto* notes = getNoteController();
    if (!notes || !getController() || !getClip())
        return;
    // Notes on the strum row have no other row to go to, so only their time changes.
    if (allSelectedOnStrumRow())
        rows = 0;
    notes->moveSelectedNotes(beats, rows, 0, anchor);
    markRangeDirty();
    valueChanged();
}

void ArpNoteGrid::previewMoveDrag(const CPoint& where)
{
    if (!dragMoved || !dragNote)
        return;
    // Ordinary steps drag as in the base class; what follows is for a drag that began on one of
    // the rows below them.
    if (dragNote->noteNum >= kLowestStepRow) {
        NoteGrid::previewMoveDrag(where);
        return;
    }
    vertScrollTicks = -1;
    const CRect view = getViewSize();
    // Beyond the left or right edge this only raises the scrolling flag and moves nothing itself.
    if (where.x < view.left || where.x >= view.right) {
        horizScrolling = true;
        return;
    }
    horizScrolling = false;
    auto* notes = getNoteController();
    if (!notes)
        return;
    // The base version is named outright, so that this class's special treatment of the two bottom
    // rows does not apply to the drag distance.
    const int32_t rows = NoteGrid::yToRow(where.y) - rowAtPress;
    const double beats = moveDelta(scrollAccumX + where.x);
    if (rows == 0) {
        notes->moveSelectedNotes(beats, 0, 0, dragNote);
        markRangeDirty();
        valueChanged();
        return;
    }
    if (!getController() || !getClip())
        return;
    const bool strumOnly = allSelectedOnStrumRow();
    notes->moveSelectedNotes(beats, strumOnly ? 0 : rows, 0, dragNote);
    markRangeDirty();
    valueChanged();
    // A strum selection cannot change rows, so dragging up or down sets its special value instead.
    // With firstRow() at 0, two rows up pass 1 and one row down passes 2; a difference that
    // truncates to 0 leaves the value alone, as does duplicating.
    if (strumOnly && editMode != kDuplicate) {
        const int32_t k = int32_t(std::trunc(rows - firstRow()));
        if (k != 0)
            notes->setSpecialStepValue(k <= 0 ? 2 : 1);
    }
}
