// The note grid's state, geometry and drawing of rows, notes, recording notes and the lasso.
#include "source/GUI/PianoRoll/NoteGrid.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

using namespace vgui;

namespace {

// Each channel moved toward `to` by `amount` (alpha too), truncated.
CColor blendColour(const CColor& from, const CColor& to, double amount)
{
    // For an amount of 0 to 1 the result stays within a byte: 100 toward 200 by 0.25 gives 125.
    // The difference is signed, so a channel can fall as well as rise.
    auto mix = [amount](uint8_t a, uint8_t b) { return uint8_t(int32_t(a + (double(b) - a) * amount)); };
    return CColor(mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue),
                  mix(from.alpha, to.alpha));
}

// The second modulo brings negative pitches into 0 to 11: -2 leaves a remainder of -2, which
// becomes 10, a black key.
bool isBlackKey(int32_t pitch)
{
    const int32_t pitchClass = ((pitch % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// Compares the note's address, not its values, so an equal copy does not count. The whole lasso
// list is searched for each note drawn.
bool isLassoed(const LassoSelection* lasso, const MidiNote* note)
{
    return lasso && std::any_of(lasso->notes.begin(), lasso->notes.end(),
                                [note](const auto& entry) { return entry.get() == note; });
}

}  // namespace

// The order must match the Colour enum, because the constructor fills colourValues_ by position
// here and setColour indexes it by enum value. An entry with no skin name starts as opaque white.
const std::array<NoteGrid::ColourName, NoteGrid::kNumColours> NoteGrid::kColourNames = {{
    {"backgroundLinesColor", "PianoRollBackgroundLines"},
    {"backgroundRowBlackKeyColor", "PianoRollBackgroundRowBlackKey"},
    {"backgroundRowNotInScaleColor", "PianoRollBackgroundRowNotInScale"},
    {"backgroundRowRootKeyColor", "PianoRollBackgroundRowRootKey"},
    {"backgroundRowWhiteKeyColor", "PianoRollBackgroundRowWhiteKey"},
    {"lassoSelectBorderColor", "PianoRollLassoBorderColor"},
    {"lassoSelectFillColor", "PianoRollLassoFillColor"},
    {"lassoZoomBorderColor", "PianoRollLassoZoomBorderColor"},
    {"noteActiveColor", "PianoRollNoteActiveColor"},
    {"noteBaseColor", "PianoRollNoteBaseColor"},
    {"noteGateShading", "PianoRollNoteGateShading"},
    {"noteInsetAdditiveAmountColor", "PianoRollNoteInsetAdditiveAmount"},
    {"noteHighlightBorderColor", "PianoRollNoteHighlightBorderColor"},
    {"noteMutedColor", "PianoRollNoteMutedColor"},
    {"noteMutedFrameColor", "PianoRollNoteMutedFrameColor"},
    {"noteSelectedBorderColor", "PianoRollNoteSelectedBorder"},
    {"noteSelectedFillColor", "PianoRollNoteSelectedFill"},
    {"noteRecordingBorderColor", "PianoRollNoteRecordingBorder"},
    {"noteTextColor", "PianoRollNoteText"},
    {"pitchExpressionColor", "PianoRollPitchExpressionColor"},
    {"pitchExpressionSelectedBorderColor", nullptr},
    {"pitchExpressionSelectedFillColor", nullptr},
    {"swingColor", "PianoRollLassoBorderColor"},
    {"veloStalkInNoteBackgroundColor", "PianoRollVeloStalkInNoteBackground"},
    {"veloStalkInNoteColor", "PianoRollVeloStalkInNote"},
}};

NoteGrid::NoteGrid(const CRect& size, IVellControlListener* listener, int32_t tag)
    : TimelineControlBase(size, listener, tag)
{
    for (size_t i = 0; i < kColourNames.size(); ++i)
        colourValues_[i] = kColourNames[i].skin ? uiColour(kColourNames[i].skin) : CColor(255, 255, 255, 255);
    // The grid takes the keyboard focus for its shortcuts.
    setWantsFocus(true);
    updateScale();
}

NoteGrid::~NoteGrid()
{
    // A preview still held when the grid goes is ended here, and its note loses the auditioned
    // mark. noteController_ must therefore still be valid at this point, or have been cleared
    // through setController.
    if (previewEnabled && previewPitch >= 0 && noteController_) {
        noteController_->previewNote(-1, previewPitch);
        if (previewedNote && previewedNote->noteIndex >= 0)
            noteController_->setNoteAuditioned(uint64_t(previewedNote->noteIndex), false);
    }
    previewedNote.reset();
    dragNote.reset();
}

// The two clocks may count from different origins, so compare times only while the same one is in
// use. The steady clock does not jump when the system time is changed.
int64_t NoteGrid::nowMs() const
{
    if (clock_)
        return int64_t(clock_->nowMs());
    return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

void NoteGrid::setColour(Colour which, CColor colour)
{
    colourValues_[size_t(which)] = colour;
    // The line and row colours stand first in the enum and are painted by drawTimeGrid, so
    // changing one must mark the grid as well as the view. A new colour of that group has to be
    // placed before kRowWhiteKey.
    if (which <= kRowWhiteKey)
        markGridDirty();
    setDirty();
}

void NoteGrid::setController(IPianoRollController* controller)
{
    TimelineControlBase::setController(controller);
    // Stays null when the controller does not implement the note grid interface; the geometry then
    // works without a list of visible rows.
    noteController_ = dynamic_cast<INoteGridController*>(controller);
    markGridDirty();
}

void NoteGrid::setFont(CFontDesc* font)
{
    TimelineControlBase::setFont(font);
    // Zero means not yet measured: drawNoteLabel measures the names again in the new font.
    maxNoteNameWidth = 0.0;
    maxPitchClassWidth = 0.0;
}

void NoteGrid::setGridDivision(int32_t division)
{
    TimelineControlBase::setGridDivision(division);
    // The clamp keeps a division of 0 from dividing by zero. A division of 4 gives new notes a
    // length of 0.25.
    newNoteLength = 1.0 / std::clamp(division, 1, kMaxGridDivision);
}

void NoteGrid::updateScale()
{
    // A stored value, so a new view height or clip gridHeight reaches the notes only once this has
    // run. A height of 360 with 36 rows gives 10 pixels a row.
    rowHeight = getHeight() / visibleRows();
    TimelineControlBase::updateScale();
}

void NoteGrid::setPreviewEnabled(bool enabled)
{
    // The held preview is ended before the flag drops, because the destructor ends one only while
    // the flag is on.
    if (!enabled && previewEnabled)
        setPreviewNote(nullptr);
    previewEnabled = enabled;
}

void NoteGrid::setPitchExpressionMode(bool on)
{
    pitchExpressionMode = on;
    if (!on)
        resetHover();
    setDirty();
}

// --- geometry ------------------------------------------------------------------------------------

double NoteGrid::firstRow() const
{
    // Rows count upward from the bottom edge, and the value may be fractional while scrolling.
    // Without a clip the view shows 36 rows from row 48.
    return getClip() ? getClip()->gridYOffset : 48.0;
}

double NoteGrid::visibleRows() const
{
    return getClip() ? getClip()->gridHeight : 36.0;
}

double NoteGrid::rowFraction() const
{
    // The share of the lowest row that lies below the bottom edge: a first row of 48.25 hides a
    // quarter of row 48.
    return firstRow() - std::floor(firstRow());
}

int32_t NoteGrid::yToRow(double y) const
{
    const double height = getHeight();
    // Measures up from the bottom edge. In a view 360 high with 36 rows from row 48, a y 345 below
    // the top is 15 pixels up, or 1.5 rows, and gives row 49. The bound is checked only with a
    // note controller; otherwise rowToPitch has to reject the row.
    const double r = std::floor((height - (y - getViewSize().top)) / height * visibleRows() + firstRow());
    if (noteController_ && (r < 0.0 || r >= double(noteController_->getVisibleRows().size())))
        return -1;
    return int32_t(r);
}

int32_t NoteGrid::rowToPitch(int32_t row) const
{
    return pitchOfRow(noteController_, getController(), row);
}

int32_t NoteGrid::pitchOfRow(INoteGridController* notes, IPianoRollController* controller, int32_t row)
{
    // With a note controller the row is a position in its visible list, which may leave pitches
    // out, so the pitch has to be looked up there.
    if (notes) {
        const auto& rows = notes->getVisibleRows();
        if (row >= 0 && size_t(row) < rows.size())
            return rows[size_t(row)];
    } else if (controller) {
        const int32_t lowest = controller->getMinRow();
        if (lowest + row >= lowest && lowest + row <= controller->getMaxRow())
            return row;
    }
    // One below the lowest row marks "no pitch", which drawRows detects by comparing with
    // getMinRow. Without a controller INT_MIN takes that part.
    return controller ? controller->getMinRow() - 1 : INT_MIN;
}

int32_t NoteGrid::pitchAtY(double y) const
{
    const int32_t row = yToRow(y);
    if (row < 0)
        return getController() ? getController()->getMinRow() - 1 : INT_MIN;
    return rowToPitch(row);
}

bool NoteGrid::getNoteRect(const MidiNote& note, bool includeHidden, CRect& rect) const
{
    // -1 stands for a pitch that is not among the visible rows. Such a note is refused unless
    // includeHidden is set, in which case it is placed as if one row below row 0.
    int32_t rowIndex = -1;
    if (noteController_) {
        const auto& rows = noteController_->getVisibleRows();
        const auto found = std::find(rows.begin(), rows.end(), note.noteNum);
        rowIndex = found == rows.end() ? -1 : int32_t(found - rows.begin());
    } else if (getController()) {
        rowIndex = note.noteNum;
    }
    const double rel = rowIndex - std::floor(firstRow());
    if (!includeHidden && (rowIndex < 0 || rel < 0.0 || rel > std::floor(visibleRows()) + 1.0))
        return false;
    const CRect view = getViewSize();
    const double width = view.getWidth();
    // Very short notes are widened for drawing and hit testing alike, since noteIndexAt uses the
    // same rectangle.
    const double length = std::max(note.length, kMinDrawnLength);
    const double x0 = (note.timeStamp - viewStart()) * width / visibleLength();
    const double yTop = view.getHeight() - (rel + 1.0 - rowFraction()) * rowHeight;
    // One pixel is left free at the left and at the bottom to part neighbouring notes. With 800
    // pixels over a visible length of 16, a note at 2 of length 1 spans x 101 to 150.
    rect = CRect(x0 + 1.0, yTop, x0 + length * width / visibleLength(), yTop + rowHeight - 1.0);
    // A note less than a pixel wide has its left edge past its right one after the gap is added;
    // this puts them in order.
    rect.normalize();
    rect.offset(view.left, view.top);
    // Callers that ask for hidden notes get a rectangle that may lie wholly outside the view.
    if (includeHidden)
        return true;
    return rect.right >= view.left && rect.left <= view.right && rect.bottom >= view.top &&
           rect.top <= view.bottom;
}

void NoteGrid::clipToNoteArea(int32_t, CRect& rect) const
{
    const CRect view = getViewSize();
    rect.left = std::max(rect.left, view.left);
    rect.top = std::max(rect.top, view.top);
    // The outer max keeps a rectangle that misses the view from turning inside out. In a view
    // ending at 800, one from 900 to 950 becomes empty at 900.
    rect.right = std::max(std::min(rect.right, view.right), rect.left);
    rect.bottom = std::max(std::min(rect.bottom, view.bottom), rect.top);
}

int64_t NoteGrid::noteIndexAt(const CPoint& where, CRect* rectOut) const
{
    auto* clip = getClip();
    if (!clip)
        return -1;
    for (const auto& note : clip->noteList()) {
        CRect rect;
        if (!getNoteRect(*note, false, rect))
            continue;
        // The right and bottom edges are excluded. Where notes overlap, the first in the list
        // wins, and rectOut is written only on a hit.
        if (where.x >= rect.left && where.x < rect.right && where.y >= rect.top && where.y < rect.bottom) {
            if (rectOut)
                *rectOut = rect;
            return note->noteIndex;
        }
        // Ends the search early, which depends on the list being ordered by start: the notes that
        // follow would begin further right still. Notes outside the view are passed over above and
        // do not end it.
        if (rect.left > where.x)
            return -1;
    }
    return -1;
}

double NoteGrid::playheadX() const
{
    if (!getController())
        return 0.0;
    return getViewSize().left +
           (getController()->getPlayPosition() - viewStart()) * getWidth() / visibleLength();
}

int32_t NoteGrid::labelNumber(const MidiNote& note) const
{
    return note.noteNum;
}

// --- drawing -------------------------------------------------------------------------------------

void NoteGrid::invalidRect(const CRect& rect)
{
    if (postInvalidToUIThread(rect))
        return;
    // While the whole view already waits to be drawn, a rectangle inside it adds nothing and is
    // dropped. `bound` cuts a copy to the area, and an unchanged result means it lay inside: with
    // an area ending at 800, 790 to 820 is cut and so goes through. A resized view fails the
    // comparison with undrawnArea_ and asks again.
    if (wholeViewUndrawn_ && undrawnArea_ == getViewSize() && CRect(rect).bound(undrawnArea_) == rect)
        return;
    TimelineControlBase::invalidRect(rect);
    // Only an invalidation the frame took counts: a hidden or detached grid draws nothing.
    if (isAttached() && isVisible() && CRect(getViewSize()).bound(rect) == getViewSize()) {
        undrawnArea_ = getViewSize();
        wholeViewUndrawn_ = true;
    }
}

void NoteGrid::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // Cleared first, so that what the drawing itself invalidates reaches the frame.
    wholeViewUndrawn_ = false;
    TimelineControlBase::drawRect(context, updateRect);
}

bool NoteGrid::removed(CView* parent)
{
    // The waiting redraw belonged to the old parent; keeping the flag would swallow the first
    // requests after the grid is attached again.
    wholeViewUndrawn_ = false;
    return TimelineControlBase::removed(parent);
}

// A grid hidden before its redraw was drawn is not drawn: shown again, it asks afresh.
void NoteGrid::setVisible(bool state)
{
    wholeViewUndrawn_ = false;
    TimelineControlBase::setVisible(state);
}

void NoteGrid::setAlphaValue(float alpha)
{
    // Cleared before the base call, so that a redraw requested there is not dropped as already
    // waiting.
    wholeViewUndrawn_ = false;
    TimelineControlBase::setAlphaValue(alpha);
}

void NoteGrid::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.0);
    if (getFont())
        context->setFont(getFont());
    // What comes later covers what came before: notes, recording notes, pitch curves, region
    // shade, time selection, lasso and finally the playhead.
    drawBackground(context);
    if (auto* clip = getClip()) {
        LassoSelection* lasso = getController() ? getController()->getLassoSelection() : nullptr;
        for (const auto& note : clip->noteList())
            drawNote(context, *note, note->selected, isLassoed(lasso, note.get()));
        if (recordingClip)
            for (const auto& note : recordingClip->noteList())
                drawRecordingNote(context, *note);
        // Pitch curves are confined to the note area. The old clip is put back so that the shading
        // and selection after them can use the full update area.
        CRect saved;
        context->getClipRect(saved);
        context->setClipRect(getNoteArea());
        drawPitchExpressions(context);
        context->setClipRect(saved);
        drawRegionShading(context);
        if (clip->timeSelectionIncludesNotes)
            drawTimeSelection(context);
    }
    drawLassoBox(context);
    drawPlayhead(context);
    setDirty(false);
}

void NoteGrid::drawTimeGrid(CDrawContext* context)
{
    TimelineControlBase::drawTimeGrid(context);
    drawRows(context);
    // The step and swing lines are left out while the grid is faded; the rows are still drawn.
    if (getAlphaValue() < 1.f)
        return;
    // The time grid is drawn from an origin of 0, whereas note rectangles carry the view's offset.
    CRect area(0., 0., getWidth(), getHeight());
    auto* clip = getClip();
    // A folded list may be shorter than the view, so the lines begin at the top of its highest
    // row: 10 rows of 20 pixels in a height of 360 start at 160.
    if (clip && noteController_ && clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off)
        area.top = getHeight() - double(noteController_->getVisibleRows().size()) * rowHeight;
    drawStepLines(context, area);
    if (showSwing)
        drawSwingLines(context, area);
}

void NoteGrid::drawRows(CDrawContext* context)
{
    auto* controller = getController();
    if (!controller)
        return;
    context->setLineWidth(1.0);
    context->setFrameColor(getColour(kBackgroundLines));
    const int32_t rootKey = noteController_ ? noteController_->getScaleKey() : 0;
    const bool scaleOn = noteController_ && noteController_->isScaleActive();
    const bool folded = getClip() && getClip()->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    const double height = getHeight();
    const double fraction = rowFraction();
    const int32_t first = int32_t(std::floor(firstRow()));
    // The loop runs to `count` inclusive, so 36 visible rows draw 38. The extra ones cover the
    // partly visible rows at both ends of a fractional scroll.
    const int32_t count = int32_t(std::floor(visibleRows())) + 1;
    const int32_t rowCount = noteController_ ? int32_t(noteController_->getVisibleRows().size()) : 128;
    double below = std::round(height + fraction * rowHeight);
    for (int32_t i = 0; i <= count; ++i) {
        const int32_t pitch = rowToPitch(first + i);
        const double unroundedBottom = height + (fraction - i) * rowHeight;
        const double bottom = i == 0 ? std::round(unroundedBottom) : below;
        double top = std::round(height - rowHeight + (fraction - i) * rowHeight);
        // The rounded top becomes the next row's bottom, so rounding leaves no gap or overlap. It
        // is stored before the skip and before the black key adjustment below, so neither breaks
        // the chain.
        below = top;
        if (pitch < controller->getMinRow())
            continue;
        CColor fill;
        // The scale key counts from 1, with 0 for none: key 1 marks pitch class 0, which is C. The
        // root colour takes precedence over the scale colours.
        if (rootKey > 0 && ((pitch % 12) + 12) % 12 == rootKey - 1)
            fill = getColour(kRowRootKey);
        else if (scaleOn)
            fill =
                noteController_->isNoteInScale(pitch) ? getColour(kRowWhiteKey) : getColour(kRowNotInScale);
        else
            fill = isBlackKey(pitch) ? getColour(kRowBlackKey) : getColour(kRowWhiteKey);
        // Gives black rows one common thickness, where the rounded chain varies by a pixel. With
        // rows of 10.4 in a height of 360, the second row from the bottom would run from 339 to
        // 350; as a black key it starts at 340.
        if (!folded && isBlackKey(pitch))
            top = std::round(unroundedBottom) - std::round(rowHeight);
        context->setFillColor(fill);
        context->drawRect(CRect(0., top, std::round(getWidth()), bottom), kDrawFilled);
        const int32_t index = first + i;
        // Unfolded, lines go under rows 0 and 5 of each twelve, the C and F that have no black key
        // below them. Folded, that pattern is lost, so each listed row gets a line.
        if ((!folded && pitch > 0 && (index % 12 == 0 || index % 12 == 5)) || (folded && index < rowCount))
            context->drawLine(CPoint(0., bottom), CPoint(std::round(getWidth()), bottom));
    }
}

void NoteGrid::drawStepLines(CDrawContext* context, const CRect& area)
{
    auto* clip = getClip();
    // Below 2 pixels the lines would run together, so none are drawn. The same test keeps the step
    // in the loops below above zero.
    const double spacing = randomStepLength * getPixelsPerBeat();
    if (randomStepLength <= 0.0 || !clip || spacing < 2.0)
        return;
    double phase = clip->regionStartBeats;
    const double offset = clip->regionOffsetBeats;
    if (offset < clip->regionLength())
        phase += offset;
    const double regionEndX = (clip->regionEndBeats - viewStart()) * getPixelsPerBeat();
    double x = (phase - viewStart()) * getPixelsPerBeat();
    // Steps back by whole spacings, so the lines keep their phase with the region when the view
    // scrolls. From x 130 with a spacing of 50 and a left edge at 0 it reaches -20, and the first
    // line drawn is at 30.
    while (x > area.left)
        x -= spacing;
    context->setLineStyle(kLineOnOffDash);
    context->setFrameColor(colours.playhead);
    for (; x < regionEndX && x <= area.right; x += spacing)
        if (x >= area.left) {
            const double at = std::floor(x + 0.5);
            context->drawLine(CPoint(at, area.top), CPoint(at, area.bottom));
        }
    context->setLineStyle(kLineSolid);
}

void NoteGrid::drawSwingLines(CDrawContext* context, const CRect& area)
{
    if (!noteController_)
        return;
    // Half a swing step in pixels. The minimum of 2 also guarantees that the loop below advances.
    const double s = std::max(getPixelsPerBeat() * swingLength * 0.5, 2.0);
    const double amount = noteController_->getSwingAmount();
    // Moves back to a bar start at or before the left edge; the loop runs one bar beyond the width
    // to make up for it.
    double x0 = firstBarOffset() + area.left;
    while (x0 > area.left)
        x0 -= getPixelsPerBar();
    CColor swing = getColour(kSwing);
    CColor shifted = swing;
    shifted.alpha = uint8_t(int32_t(swing.alpha * 0.75));
    context->setLineStyle(kLineOnOffDash);
    for (double d = s; d < area.getWidth() + getPixelsPerBar();) {
        // Since d starts at s and each pass moves it by 2s, odd multiples of s draw the shifted
        // line and the even ones after them the straight line. With s at 20, lines fall at 20
        // shifted, 40 straight, 60 shifted, 80 straight. An amount of 0.5 shifts nothing; 0.75
        // moves the shifted ones 6.75 pixels right.
        if (std::fmod(d, 4.0 * s) > 0.5) {
            const double x = x0 + d + (amount - 0.5) * 1.35 * s;
            context->setFrameColor(shifted);
            context->drawLine(CPoint(x, area.top), CPoint(x, area.bottom));
            d += s;
        }
        context->setFrameColor(swing);
        context->drawLine(CPoint(x0 + d, area.top), CPoint(x0 + d, area.bottom));
        d += s;
    }
    context->setLineStyle(kLineSolid);
}

NoteGrid::NoteColours NoteGrid::noteColours(const MidiNote& note, bool selected, bool lassoed, bool sounding,
                                            double playPosition) const
{
    // The order decides which state wins: muting replaces the selection fill, the sounding blend
    // works on whatever fill that left, and the pitch expression fade comes last so that it thins
    // the final colours.
    NoteColours c{getColour(kNoteBase), getColour(kNoteBase), getColour(kNoteText)};
    if (!sounding && (selected || lassoed))
        c.fill = getColour(kNoteSelectedFill);
    if (selected || (lassoed && !sounding))
        c.border = getColour(kNoteSelectedBorder);
    if (note.muted) {
        c.fill = getColour(kNoteMuted);
        if (!selected && !lassoed)
            c.border = getColour(kNoteMutedFrame);
    }
    if (sounding) {
        // `a` runs from 0 at the note's start to 1 at its end. The square keeps the active colour
        // strong at first: halfway through 0.75 of it is left, at the end none. The text changes
        // evenly instead.
        const double a = (playPosition - note.timeStamp) / std::max(note.length, kMinDrawnLength);
        const double k = 1.0 - a * a;
        c.fill = blendColour(c.fill, getColour(kNoteActive), k);
        if (!selected)
            c.border = blendColour(c.border, getColour(kNoteActive), k);
        c.text = blendColour(getColour(kVeloStalkInNote), getColour(kNoteText), a);
    }
    if (pitchExpressionMode) {
        c.fill.alpha = uint8_t(int32_t(c.fill.alpha * pitchExpressionNoteAlphaReduce));
        c.border.alpha = uint8_t(int32_t(c.border.alpha * pitchExpressionNoteAlphaReduce));
    }
    return c;
}

NoteGrid::NoteDecoration NoteGrid::decorationOf(double noteWidth, double rowHeight, double boxHeight)
{
    NoteDecoration d;
    if (noteWidth <= 10.0)
        return d;
    d.label = rowHeight > 10.0;
    // A row above 12 pixels has its label on, so the box height decides here: below 14 there is no
    // bar, from 14 to under 16 it is 2 pixels thick, and from 16 on 4.
    if (rowHeight > 12.0 && !(d.label && boxHeight < 14.0))
        d.barWidth = d.label && boxHeight < 16.0 ? 2.0 : 4.0;
    return d;
}

void NoteGrid::drawNote(CDrawContext* context, const MidiNote& note, bool selected, bool lassoed)
{
    CRect rect;
    if (!getNoteRect(note, false, rect))
        return;
    auto* clip = getClip();
    auto* controller = getController();
    const bool sounding = clip && controller && (clip->playState() == 2 || clip->spanPlayState() == 2) &&
                          controller->isNoteSounding(note);
    // The play position only shades a sounding note.
    const NoteColours colours =
        noteColours(note, selected, lassoed, sounding, sounding ? controller->getPlayPosition() : 0.0);
    CRect rounded(std::round(rect.left), std::round(rect.top), std::round(rect.right),
                  std::round(rect.bottom));
    // Grown before clipping, so the enlarged box still ends at the view's edges.
    if (lassoed)
        rounded.extend(1.0, 1.0);
    clipToNoteArea(note.noteNum, rounded);
    CRect inner = rounded;
    inner.inset(1.0, 1.0);
    context->setFillColor(colours.fill);
    context->setFrameColor(colours.border);
    context->drawRect(rounded, kDrawFilledAndStroked);
    if (note.noteIndex == hoverPitchNote) {
        context->setLineWidth(1.0);
        context->setFrameColor(getColour(kNoteHighlightBorder));
        context->drawRect(rounded, kDrawStroked);
    }
    const NoteDecoration decoration = decorationOf(rect.getWidth(), rowHeight, rounded.getHeight());
    if (decoration.barWidth > 0.0) {
        const double width = decoration.barWidth;
        const double y = inner.bottom - width / 2.0 - 1.0;
        context->setLineWidth(width);
        context->setFrameColor(getColour(kVeloStalkInNoteBackground));
        context->drawLine(CPoint(inner.left + 1.0, y), CPoint(inner.right - 1.0, y));
        // The bar's length is attributes[0] times the unclipped note width, less what is cut off
        // at the left, so scrolling does not change the value shown. A note from 101 to 150 at 0.5
        // gives 47 * 0.5 - 1 = 22.5. When the filled part lies wholly left of the view the result
        // is not positive and only the background shows.
        const double length =
            (std::round(rect.right - 1.0) - std::round(rect.left + 1.0)) * note.attributes[0] -
            (inner.left - std::round(rect.left));
        if (length > 0.0) {
            context->setFrameColor(getColour(kVeloStalkInNote));
            context->drawLine(CPoint(inner.left + 1.0, y),
                              CPoint(std::min(inner.left + length, inner.right - 1.0), y));
        }
        context->setLineWidth(1.0);
    }
    drawNoteExtras(context, note, rect, rounded, inner);
    if (decoration.label) {
        context->setFontColor(colours.text);
        drawNoteLabel(context, note, rect, rounded, inner, decoration.barWidth > 0.0);
    }
}

void NoteGrid::drawNoteLabel(CDrawContext* context, const MidiNote& note, const CRect& rect, const CRect&,
                             const CRect& inner, bool barShown)
{
    // Measured once over all 128 names and kept until setFont clears it, since measuring for each
    // note at each redraw would be slow.
    if (maxNoteNameWidth == 0.0)
        for (int32_t n = 0; n < 128; ++n)
            maxNoteNameWidth = std::max(maxNoteNameWidth, context->getStringWidth(midiNoteName(n, true)));
    if (maxPitchClassWidth == 0.0)
        for (const char* name : {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"})
            maxPitchClassWidth = std::max(maxPitchClassWidth, context->getStringWidth(name));
    const double width = rect.getWidth();
    if (width <= maxNoteNameWidth && width <= maxPitchClassWidth)
        return;
    // A note wider than the widest full name asks for the long form; one that only has room for
    // the widest pitch class gets the short form.
    const std::string text = midiNoteName(labelNumber(note), width > maxNoteNameWidth);
    double top = rect.top + (rect.getHeight() - 10.0) / 2.0;
    // The bar takes the lower part of the note, so the text moves from the middle to the top.
    if (barShown)
        top = inner.getHeight() > 10.0 ? rect.top + 2.0 : rect.top;
    const CRect box(rect.left + 2.0, top, rect.right + 2.0, top + 10.0);
    const CRect area = getNoteArea();
    // The text box is 10 pixels high, so both tests pass only when it lies wholly inside the note
    // area; a label cut by the top or bottom edge is left out.
    if (box.bottom - area.top > 10.0 && area.bottom - box.top > 10.0)
        context->drawString(text.c_str(), box, kLeftText);
}

void NoteGrid::drawRecordingNote(CDrawContext* context, const MidiNote& note)
{
    CRect rect;
    if (!getNoteRect(note, false, rect))
        return;
    // A note in record state 1 stretches to the playhead as it plays; the max keeps it from
    // shrinking when the playhead is before its end.
    if (note.recordState == 1 && getController())
        rect.right = std::max(rect.right, playheadX());
    CRect rounded(std::round(rect.left), std::round(rect.top), std::round(rect.right),
                  std::round(rect.bottom));
    clipToNoteArea(note.noteNum, rounded);
    auto path = context->createGraphicsPath();
    if (!path)
        return;
    path->addRoundRect(rounded, 0.02 * rounded.getHeight());
    context->setFillColor(CColor(255, 0, 0, 255));
    context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
    context->setLineWidth(1.0);
    context->setFrameColor(getColour(kNoteRecordingBorder));
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

void NoteGrid::drawLassoBox(CDrawContext* context)
{
    if (lassoRect.left >= lassoRect.right || lassoRect.top >= lassoRect.bottom)
        return;
    if (editMode == kZoomBox) {
        CColor fill = getColour(kLassoZoomBorder);
        // An eighth of the border's alpha, truncated: 255 gives 31.
        fill.alpha = uint8_t(int32_t(fill.alpha * 0.125));
        context->setFrameColor(getColour(kLassoZoomBorder));
        context->setFillColor(fill);
    } else {
        context->setFrameColor(getColour(kLassoSelectBorder));
        context->setFillColor(getColour(kLassoSelectFill));
    }
    CRect box(std::round(lassoRect.left + 1.0), std::round(lassoRect.top - 1.0),
              std::round(lassoRect.right + 1.0), std::round(lassoRect.bottom - 1.0));
    CRect clipRect;
    // Cut to the clip rectangle, so the outline of a box reaching beyond it runs along the clip's
    // edge.
    box.bound(context->getClipRect(clipRect));
    context->drawRect(box, kDrawFilledAndStroked);
}
