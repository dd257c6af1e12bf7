/*
 * Draws the keyboard beside a piano roll's note grid and turns gestures on it into scrolling,
 * zooming, row selection and note previews. The clip's gridYOffset is the fractional row at the
 * bottom edge and its gridHeight the number of rows shown; the row height cached from them serves
 * drawing and hit testing alike. A press picks a drag mode and is replayed as a move, so one
 * handler serves both, and stopKey ends the drag. Scrolling and zooming go through the note
 * controller. The arpeggiator's version pins two rows at the bottom and plays no keys.
 */
#include "source/GUI/PianoRoll/PianoRollKeyboard.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vgui;

namespace {

bool isBlackPianoKey(int32_t key)
{
    // Adding 12 before the second remainder keeps negative keys in 0..11: -1 % 12 is -1 in C++,
    // which becomes 11.
    const int32_t pitchClass = ((key % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

CRect roundedRect(double left, double top, double right, double bottom)
{
    return CRect(std::round(left), std::round(top), std::round(right), std::round(bottom));
}

}  // namespace

// The caller owns the reference that comes with the new font and must drop it with forget.
CFontDesc* makeArialFont(double size)
{
    return new CFontDesc("Arial", size);
}

// Entry i fills colours_[i], and setColour indexes the same array by its Colour value, so the
// order here must follow that enum. The four active entries share one skin colour, so played and
// input keys look the same until setColour changes one of them.
const std::array<PianoRollKeyboard::ColourName, PianoRollKeyboard::kNumColours>
    PianoRollKeyboard::kColourNames = {{
        {"backgroundLinesColor", "PianoRollBackgroundLines"},
        {"betweenKeysColor", "PianoRollKeyboardBetweenKeys"},
        {"keyBlackActiveColor", "PianoRollKeyboardKeyActive"},
        {"keyBlackColor", "PianoRollKeyboardKeyBlack"},
        {"keyBlackInputActiveColor", "PianoRollKeyboardKeyActive"},
        {"keyBlackTextColor", "PianoRollKeyboardText"},
        {"keyWhiteActiveColor", "PianoRollKeyboardKeyActive"},
        {"keyWhiteColor", "PianoRollKeyboardKeyWhite"},
        {"keyWhiteInputActiveColor", "PianoRollKeyboardKeyActive"},
        {"keyWhiteTextColor", "PianoRollKeyboardText"},
        {"scrollerAreaBackgroundColor", "AutomationLaneBackground"},
        {"scrollerAreaTextColor", "PianoRollTimelineText"},
    }};

// No clip is known yet, so the row height starts from the default number of rows.
PianoRollKeyboard::PianoRollKeyboard(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), rowHeight_(size.getHeight() / kDefaultRows),
      labelFont_(makeArialFont(10.0))
{
    for (size_t i = 0; i < kColourNames.size(); ++i)
        colours_[i] = uiColour(kColourNames[i].skin);
}

PianoRollKeyboard::~PianoRollKeyboard()
{
    if (labelFont_)
        labelFont_->forget();
}

void PianoRollKeyboard::setFont(CFontDesc* font)
{
    if (!font || font == labelFont_)
        return;
    // The new font is held before the old one is released, so labelFont_ never names a font
    // without a reference of its own.
    font->remember();
    if (labelFont_)
        labelFont_->forget();
    labelFont_ = font;
    invalid();
}

void PianoRollKeyboard::setColour(Colour which, CColor colour)
{
    colours_[size_t(which)] = colour;
    invalid();
}

void PianoRollKeyboard::setClip(ControllerClipBase* clip)
{
    // Not owned. Null is allowed and brings back the default rows.
    clip_ = clip;
    updateRowHeight();
}

void PianoRollKeyboard::setControllers(IPianoRollController* controller, INoteGridController* noteController)
{
    controller_ = controller;
    noteController_ = noteController;
    invalid();
}

void PianoRollKeyboard::updateRowHeight()
{
    // The row height is a cached value: 360 units showing 24 rows give 15. Call this after a
    // change of the clip's gridHeight, or drawing and hit testing use the old size. The test for a
    // positive count avoids a division by zero.
    rowHeight_ = getHeight() / (visibleRows() > 0.0 ? visibleRows() : kDefaultRows);
    invalid();
}

void PianoRollKeyboard::setViewSize(const CRect& rect, bool invalidate)
{
    // The base must take the new size first, because updateRowHeight reads it back through
    // getHeight.
    VellControl::setViewSize(rect, invalidate);
    updateRowHeight();
}

double PianoRollKeyboard::firstRow() const
{
    return clip_ ? clip_->gridYOffset : 48.0;
}

double PianoRollKeyboard::visibleRows() const
{
    return clip_ ? clip_->gridHeight : kDefaultRows;
}

double PianoRollKeyboard::rowFraction() const
{
    // The part of the bottom row hidden below the edge, from 0 up to but not including 1: row
    // 48.25 gives 0.25. Using floor keeps this true for negative rows, where -0.25 gives 0.75.
    return firstRow() - std::floor(firstRow());
}

int32_t PianoRollKeyboard::lowestPitch() const
{
    return controller_ ? controller_->getMinRow() : 0;
}

int32_t PianoRollKeyboard::keyOfRow(int32_t row) const
{
    // Uses the note grid's own mapping from rows to pitches, so that keys stay level with their
    // rows when the grid is folded.
    return NoteGrid::pitchOfRow(noteController_, controller_, row);
}

bool PianoRollKeyboard::isKeyActive(int32_t key) const
{
    // The lower bound matters because activeKey_ also holds values below the range to say that no
    // key is pressed.
    if (activeKey_ == key && activeKey_ >= lowestPitch())
        return true;
    return noteController_ && noteController_->getRowFlag(key) == 1;
}

bool PianoRollKeyboard::isInputActive(int32_t key) const
{
    // inputKeys is indexed from the lowest pitch, not from key 0. Keys outside the list count as
    // not pressed.
    const int64_t index = int64_t(key) - lowestPitch();
    return !inputKeys.empty() && index >= 0 && index < int64_t(inputKeys.size()) && inputKeys[size_t(index)];
}

// --- gestures ------------------------------------------------------------------------------------

bool PianoRollKeyboard::isResetGesture(const MouseDownEvent& event)
{
    if (!event.buttonState.isLeft())
        return false;
    // If the preference reserves double clicks for text entry, a Control click resets instead;
    // otherwise a double click does.
    if (Prefs::instance().getBool(Prefs::Bool::DoubleClickForTextEntry))
        return event.modifiers.is(ModifierKey::Control);
    return event.clickCount == 2;
}

// Shows the given number of rows again. The caller must have checked the clip and the note
// controller, as neither is tested here.
void PianoRollKeyboard::resetRows(double rows, double first, bool keepCentre)
{
    const double shown = clip_->gridHeight;
    // Zoom amounts run against the row count: going from 24 to 36 rows gives 12 * -4 / 3 = -16.
    // The anchor 0 is the bottom edge.
    noteController_->zoomRows((rows - shown) * -4.0 / 3.0, 0.0);
    // Keeping the centre moves the first row by half the difference. From 20 rows starting at 50
    // to 40 rows, (20 - 40) / 2 + 50 = 40, so 50..70 becomes 40..80 around the same middle, 60.
    noteController_->scrollRowsTo(keepCentre ? (shown - rows) * 0.5 + firstRow() : first);
}

void PianoRollKeyboard::beginDrag(MouseDownEvent& event, int32_t mode)
{
    dragMode_ = mode;
    // An old selection goes before the replayed press below makes the first new lasso.
    if (mode == kSelectRows && controller_)
        controller_->clearSelection();
    // Replaying the press as a move makes a key sound, or a row become selected, at once and not
    // only after the mouse moves.
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
    event.consumed = true;
}

void PianoRollKeyboard::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    if (!event.buttonState.isLeft()) {
        // Other buttons start no drag, so their moves and release must not reach the drag code.
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    // Set before beginDrag calls the move handler, which measures scrolling from lastPos_ and the
    // selected rows from downPos_.
    downPos_ = lastPos_ = event.mousePosition;
    dragMode_ = kNoDrag;
    const CRect view = getViewSize();
    // The left half scrolls and zooms; the right half plays keys, or selects rows with Shift.
    if (event.mousePosition.x <= view.left + view.getWidth() / 2.0) {
        if (isResetGesture(event) && clip_ && noteController_) {
            resetRows(kDefaultRows, 0.0, true);
            event.ignoreFollowUpMoveAndUpEvents(true);
            return;
        }
        beginDrag(event, kScrollZoom);
        return;
    }
    beginDrag(event, event.modifiers.is(ModifierKey::Shift) ? kSelectRows : kPlayKeys);
}

void PianoRollKeyboard::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!event.buttonState.isLeft())
        return;
    const CPoint where = event.mousePosition;
    const CRect view = getViewSize();
    const double bottom = view.bottom;
    switch (dragMode_) {
    case kScrollZoom: {
        const double dy = where.y - lastPos_.y;
        // Rows count upwards, so dragging down raises the first row and the keys follow the
        // pointer: 20 units at a row height of 10 move it by 2 rows.
        if (clip_ && noteController_ && dy != 0.0)
            noteController_->scrollRowsTo(dy / rowHeight_ + firstRow());
        const double zoom = (where.x - lastPos_.x) * 0.25;
        // Sideways movement zooms around the pointer. The anchor is its height as a fraction from
        // the bottom, 0 at the bottom edge and 1 at the top.
        if (clip_ && noteController_ && zoom != 0.0)
            noteController_->zoomRows(zoom, where.y > view.top ? 1.0 - (where.y - view.top) / view.getHeight()
                                                               : 0.0);
        break;
    }
    case kSelectRows: {
        if (!controller_)
            break;
        const double f = rowFraction();
        // Both ends become whole rows counted from the bottom edge; adding f allows for the hidden
        // part of the lowest one. Taking max and min below lets the drag run either way.
        const double a = std::floor(f + (bottom - downPos_.y) / rowHeight_);
        const double b = std::floor(f + (bottom - where.y) / rowHeight_);
        const double top =
            std::clamp(bottom - (std::max(a, b) + 1.0 - f) * rowHeight_, view.top, view.bottom);
        const double low = std::clamp(bottom - (std::min(a, b) - f) * rowHeight_, view.top, view.bottom);
        if (clip_)
            clip_->clearTimeSelection();
        const double height = view.getHeight();
        // The lasso is given as fractions, with y from the bottom and the full width. In a view
        // 400 high with rows of 10 and f = 0, a drag from 15 to 48 above the bottom covers rows 1
        // to 4, which gives y = 10 / 400 = 0.025 and height = 40 / 400 = 0.1.
        controller_->lassoNoteGrid(0.0, 1.0, std::clamp((bottom - low) / height, 0.0, 1.0),
                                   std::clamp((low - top) / height, 0.0, 1.0));
        break;
    }
    case kPlayKeys: {
        // With a first row of 48.25, rows of 10 and the pointer 30 above the bottom, the row is
        // floor(51.25) = 51.
        const int32_t key = keyOfRow(int32_t(std::floor(firstRow() + (bottom - where.y) / rowHeight_)));
        // Moves within the same key do nothing, so a held note is not started again on each mouse
        // move.
        if (key != activeKey_) {
            const int32_t old = activeKey_;
            previousKey_ = activeKey_;
            activeKey_ = key;
            // One call starts the new note and ends the old one; -1 stands for no note on either
            // side.
            if (noteController_)
                noteController_->previewNote(key >= lowestPitch() ? key : -1,
                                             old >= lowestPitch() ? old : -1);
            invalid();
        }
        break;
    }
    default:
        break;
    }
    lastPos_ = where;
    event.consumed = true;
}

// Ends a drag on release and on cancel alike. The drag mode is read first and reset last, since it
// decides what has to be finished.
void PianoRollKeyboard::stopKey()
{
    if (dragMode_ == kPlayKeys && controller_ && activeKey_ >= 0) {
        previousKey_ = activeKey_;
        activeKey_ = -1;
        if (noteController_)
            noteController_->previewNote(-1, previousKey_);
        invalid();
    }
    if (dragMode_ == kSelectRows && controller_) {
        controller_->commitLassoSelection();
        // While pitch expression is being edited the time selection is left alone. Otherwise both
        // flags are set before changed() is sent, so that listeners already see them.
        if (clip_ && !controller_->isPitchExpressionEditOn()) {
            clip_->timeSelectionFollowsNotes = true;
            clip_->selectedNotesRangeDirty = true;
            clip_->changed(ControllerClipBase::kSelectedNotesEdited);
        }
    }
    downPos_ = CPoint(0.0, 0.0);
    lastPos_ = CPoint(-1.0, -1.0);
    dragMode_ = kNoDrag;
}

void PianoRollKeyboard::onMouseUpEvent(MouseUpEvent& event)
{
    stopKey();
    event.consumed = true;
}

void PianoRollKeyboard::onMouseCancelEvent(MouseCancelEvent& event)
{
    stopKey();
    event.consumed = true;
}

void PianoRollKeyboard::onMouseWheelEvent(MouseWheelEvent& event)
{
    // An event without vertical movement is left unconsumed, so another view may still use it.
    if (event.deltaY == 0.0)
        return;
    event.consumed = true;
    if (!clip_ || !noteController_)
        return;
    const CRect view = getViewSize();
    if (event.modifiers.is(ModifierKey::Alt)) {
        const double y = event.mousePosition.y;
        // Alt zooms around the pointer, with the same bottom-up anchor as the drag.
        noteController_->zoomRows(event.deltaY * 8.0,
                                  y > view.top ? 1.0 - (y - view.top) / view.getHeight() : 0.0);
        return;
    }
    const bool inverted = (event.flags & MouseWheelEvent::DirectionInvertedFromDevice) != 0;
    // One wheel unit is 24 view units whatever the zoom, so at a row height of 12 it scrolls 2
    // rows. The sign flips if the system has already inverted the direction.
    const double amount = event.deltaY * (inverted ? -24.0 : 24.0) / rowHeight_;
    if (amount != 0.0)
        noteController_->scrollRowsTo(amount + firstRow());
}

// --- drawing -------------------------------------------------------------------------------------

void PianoRollKeyboard::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    const double middle = view.left + view.getWidth() / 2.0;
    context->setFillColor(getColour(kScrollerAreaBackground));
    context->drawRect(CRect(view.left, view.top, middle - 1.0, view.bottom), kDrawFilled);
    context->setFillColor(getColour(kKeyWhite));
    // The whole right half is painted white first, so drawKeys needs no rectangle for a white key
    // that is not lit.
    context->drawRect(CRect(middle, view.top, view.right, view.bottom), kDrawFilled);
    if (controller_)
        drawKeys(context);
    setDirty(false);
}

void PianoRollKeyboard::drawKeys(CDrawContext* context)
{
    context->setDrawMode(kAntiAliasing);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.0);
    if (labelFont_)
        context->setFont(labelFont_);
    const CRect view = getViewSize();
    const double middle = view.left + view.getWidth() / 2.0;
    const double bottomEdge = view.bottom;
    const double f = rowFraction();
    const double fontSize = labelFont_ ? labelFont_->getSize() : 10.0;
    const bool folded = clip_ && clip_->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    const int32_t first = clip_ ? int32_t(std::floor(firstRow())) : 48;
    // One row more than the whole number shown is counted, and the loop includes it, so rows cut
    // off at either edge are drawn too.
    const int32_t last = clip_ ? int32_t(std::floor(visibleRows())) + 1 : 37;
    double below = std::round(bottomEdge + f * rowHeight_);
    for (int32_t i = 0; i <= last; ++i) {
        const int32_t key = keyOfRow(first + i);
        // Each row starts at the rounded top of the one below, so rounding leaves neither gaps nor
        // overlaps. With the bottom at 400, rows of 10 and f = 0.5, row 0 spans 395..405 and row 1
        // spans 385..395.
        const double bottom = i == 0 ? std::round(bottomEdge + (f - i) * rowHeight_) : below;
        double top = std::round(bottomEdge - rowHeight_ + (f - i) * rowHeight_);
        // Stored before the range test and before the black key's top is changed, so the next
        // row's edge is right in both cases.
        below = top;
        if (key < lowestPitch())
            continue;
        const bool black = isBlackPianoKey(key);
        // Black keys get one rounded height, so they do not differ by a pixel from one another as
        // rows round up or down.
        if (!folded && black)
            top = std::round(bottomEdge + (f - i) * rowHeight_) - std::round(rowHeight_);
        const CRect keyRect(std::round(middle), top, std::round(view.right), bottom);
        const bool active = isKeyActive(key);
        const bool input = isInputActive(key);
        if (black) {
            context->setFillColor(active  ? getColour(kKeyBlackActive)
                                  : input ? getColour(kKeyBlackInputActive)
                                          : getColour(kKeyBlack));
            context->drawRect(keyRect, kDrawFilled);
        } else if (active || input) {
            context->setFillColor(active ? getColour(kKeyWhiteActive) : getColour(kKeyWhiteInputActive));
            context->drawRect(keyRect, kDrawFilled);
        }
        const int32_t pitchClass = ((key % 12) + 12) % 12;
        // C and F are the white keys with no black key below them, so a line has to part them from
        // B and E. Key 0 has nothing below it.
        if (!folded && (pitchClass == 0 || pitchClass == 5) && key > 0) {
            context->setFrameColor(getColour(kBetweenKeys));
            context->drawLine(CPoint(middle, bottom), CPoint(view.right, bottom));
        }
        // Each C carries the octave label in the scroll area. Folded rows have no regular octaves
        // and are labelled on the keys instead.
        if (!folded && pitchClass == 0) {
            context->setFrameColor(getColour(kScrollerAreaText));
            if (key > 0)
                context->drawLine(CPoint(view.left + 2.0, bottom), CPoint(middle - 3.0, bottom));
            context->setFontColor(getColour(kScrollerAreaText));
            context->drawString(midiNoteName(key, true),
                                CRect(view.left - 1.0, bottom - fontSize - 4.0, middle - 6.0, bottom - 4.0),
                                kCenterText);
        }
        // Names appear on folded rows only when the row is at least as high as the font.
        if (folded && std::floor(rowHeight_) >= fontSize) {
            context->setFontColor(black && !active && !input ? getColour(kKeyBlackText)
                                                             : getColour(kKeyWhiteText));
            CRect box = keyRect;
            box.offset(-3.0, 0.0);
            context->drawString(midiNoteName(key, true), box, kRightText);
        }
    }
}

// --- the arpeggiator's step keyboard ---------------------------------------------------------------

void ArpPianoRollKeyboard::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    if (!event.buttonState.isLeft()) {
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    // Shift is tested before the reset gesture, so a double click with Shift held still selects
    // rows.
    if (event.modifiers.is(ModifierKey::Shift)) {
        beginDrag(event, kSelectRows);
        return;
    }
    if (isResetGesture(event) && getClip() && getNoteController()) {
        // The reset goes to the clip's own default rows and position and does not keep the centre.
        resetRows(getClip()->defaultGridHeight(), getClip()->defaultGridYOffset(), false);
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    beginDrag(event, kScrollZoom);
}

void ArpPianoRollKeyboard::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->setFillColor(getColour(kKeyWhite));
    context->drawRect(view, kDrawFilled);
    if (!getController()) {
        setDirty(false);
        return;
    }
    context->setDrawMode(kAntiAliasing);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(1.0);
    context->setFontColor(getColour(kKeyWhiteText));
    context->setFrameColor(getColour(kBetweenKeys));
    if (getFont())
        context->setFont(getFont());
    const double fontSize = getFont() ? getFont()->getSize() : 10.0;
    const double rowHeight = getRowHeight();
    const double bottomEdge = view.bottom;
    CRect saved;
    context->getClipRect(saved);
    // The two lowest rows stay fixed at the bottom edge and ignore the scroll position; i - 26
    // gives keys -26 and -25.
    for (int32_t i = 0; i < 2; ++i) {
        CRect rect = roundedRect(view.left, bottomEdge - rowHeight - i * rowHeight, view.right,
                                 bottomEdge - i * rowHeight - 1.0);
        rect.bound(saved);
        if (isKeyActive(i - 26)) {
            context->setFillColor(getColour(kKeyWhiteActive));
            context->drawRect(rect, kDrawFilled);
        }
        if (fontSize <= rowHeight)
            context->drawString(i == 0 ? "Strum" : "Accent", rect, kCenterText);
        if (i == 1) {
            context->setFrameColor(getColour(kBackgroundLines));
            context->drawLine(CPoint(rect.left, rect.top), CPoint(rect.right, rect.top));
            context->setFrameColor(getColour(kBetweenKeys));
        }
    }
    CRect above = view;
    // Clips drawing to the area above the fixed rows, as a scrolled row may reach down into them
    // by up to f of its height.
    above.bottom = std::min(above.bottom, bottomEdge - 2.0 * rowHeight);
    above.bound(saved);
    context->setClipRect(above);
    const bool folded = getClip() && getClip()->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    const double f = rowFraction();
    const int32_t first = int32_t(std::floor(firstRow()));
    const int32_t count = int32_t(std::floor(visibleRows()));
    // count rows are enough even with the shift by f, because the two fixed rows add to them: with
    // 36.5 rows shown and f = 0.25, drawing reaches 2 + 36 - 0.25 = 37.75 rows up.
    for (int32_t j = 0; j < count; ++j) {
        // The first scrolling row sits above the two fixed ones, hence the 2.
        const int32_t key = keyOfRow(first + 2 + j);
        if (key < lowestPitch())
            continue;
        CRect rect = roundedRect(view.left, bottomEdge - 3.0 * rowHeight + (f - j) * rowHeight, view.right,
                                 bottomEdge - 2.0 * rowHeight + (f - j) * rowHeight - 1.0);
        if (isKeyActive(key)) {
            context->setFillColor(getColour(kKeyWhiteActive));
            context->drawRect(rect, kDrawFilled);
        }
        if (folded) {
            rect.top += 2.0;
            rect.bottom -= 1.0;
        }
        // When rows are lower than the font, only even steps are labelled, which leaves the
        // numbers room.
        if (key % 2 == 0 || fontSize <= rowHeight)
            context->drawString(std::to_string(key), rect, kCenterText);
    }
    // The clip rectangle belongs to the shared context, so it must be put back for whatever is
    // drawn next.
    context->setClipRect(saved);
    setDirty(false);
}
