/*
 * Edits a position shown as bar, beat and quarter-beat step, with four beats to a bar and counting
 * from zero. Static functions convert between beats and text, and a double click opens the text
 * for typing. Dragging does not write the position itself: it delivers a rounded step as the
 * control's value, which returns to zero on release. The view is split into three segments, used
 * to highlight the part under the mouse and to record which part a drag began on.
 */
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

using namespace vgui;

BarBeatNumbox::BarBeatNumbox(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellTextEdit(size, listener, tag)
{
    setAllowPopText(false);
    // Needed here because a virtual call made during the base constructor would not reach this
    // class's setViewSize.
    layoutSegments();
}

// For 9.75 beats the bar is floor(2.4375) = 2, the beat 1 and the step 0.75 * 4 = 3. Each field is
// padded to four characters, which beatsOfText trims off again. Values that are not finite show as
// zero.
std::string BarBeatNumbox::textOfBeats(double beats)
{
    if (!std::isfinite(beats))
        beats = 0.0;
    const double bar = std::floor(beats / 4.0);
    const double beat = std::floor(std::fmod(beats, 4.0));
    const double step = std::trunc((beats - std::floor(beats)) * 4.0);
    char text[64];
    std::snprintf(text, sizeof(text), "%4.0f.%4.0f.%4.0f", bar, beat, step);
    return text;
}

void BarBeatNumbox::setBeats(double beats)
{
    setText(textOfBeats(beats));
}

namespace {

std::string trimmedPiece(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// The leading digits of a piece as a 32-bit number; none beyond that.
std::optional<int32_t> leadingBarBeatNumber(const std::string& piece)
{
    int64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value stays far from overflowing however long
        // the text is.
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return int32_t(value);
}

// Needed beside leadingBarBeatNumber, which returns 0 for a piece without digits and so cannot
// tell it from a real zero.
bool startsWithDigit(const std::string& piece)
{
    return !piece.empty() && piece[0] >= '0' && piece[0] <= '9';
}

}  // namespace

// Reads up to three fields split by dots or commas: "2,1.3" gives 8 + 1 + 0.75 = 9.75, and "5"
// gives 20. The first field must start with a digit; a later one that doesn't ends the reading,
// leaving the rest at zero. Beats may exceed 3, so "0.6" is 6 beats.
std::optional<double> BarBeatNumbox::beatsOfText(const std::string& input)
{
    std::string text = input;
    for (char& c : text)
        if (c == ',')
            c = '.';
    std::array<int32_t, 3> numbers{};
    size_t begin = 0;
    for (size_t field = 0; field < numbers.size() && begin <= text.size(); ++field) {
        size_t end = text.find('.', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = trimmedPiece(text, begin, end);
        if (!startsWithDigit(piece)) {
            if (field == 0)
                return std::nullopt;
            break;
        }
        const auto number = leadingBarBeatNumber(piece);
        if (!number)
            return std::nullopt;
        numbers[field] = *number;
        begin = end + 1;
    }
    // Keeps the integer product numbers[0] * 4 below from overflowing.
    if (numbers[0] > std::numeric_limits<int32_t>::max() / 4)
        return std::nullopt;
    return double(numbers[0] * 4) + double(numbers[1]) + double(numbers[2]) / 4.0;
}

// Leaves `beats` untouched when the text cannot be read.
bool BarBeatNumbox::parseBeats(double& beats) const
{
    const auto read = beatsOfText(getText());
    if (!read)
        return false;
    beats = *read;
    return true;
}

void BarBeatNumbox::setViewSize(const CRect& rect, bool invalid)
{
    VellTextEdit::setViewSize(rect, invalid);
    layoutSegments();
}

// With a view 90 wide starting at 0, c is 30 and the segments span 4 to 34, 35 to 61 and 62 to 90.
// The gaps belong to no segment.
void BarBeatNumbox::layoutSegments()
{
    const CRect view = getViewSize();
    const double c = std::floor(view.getWidth() / 3.0);
    segments_[0] = CRect(view.left + 4.0, view.top, view.left + 4.0 + c, view.bottom);
    segments_[1] = CRect(view.left + 5.0 + c, view.top, view.left + 1.0 + 2.0 * c, view.bottom);
    segments_[2] = CRect(view.left + 2.0 + 2.0 * c, view.top, view.right, view.bottom);
}

// Segments are numbered from 1, one above their index in segments_.
int32_t BarBeatNumbox::segmentAt(const CPoint& where) const
{
    for (size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].pointInside(where))
            return int32_t(i + 1);
    return kNoSegment;
}

// Shift spreads the value range over 300 pixels instead of 200, for finer dragging.
void BarBeatNumbox::setValuePerPixel(bool shift)
{
    valuePerPixel_ = (getMax() - getMin()) / (shift ? 300.f : 200.f);
    valuePerPixelShift_ = shift;
}

void BarBeatNumbox::onMouseDownEvent(MouseDownEvent& event)
{
    if (isEditing()) {
        VellTextEdit::onMouseDownEvent(event);
        return;
    }
    dragSegment_ = kNoSegment;
    if (locked_) {
        event.consumed = true;
        return;
    }
    if (!event.buttonState.isLeft())
        return;
    if (event.clickCount > 1) {
        auto* frame = getFrame();
        if (frame && frame->getFocusView() != this) {
            hoverSegment_ = kNoSegment;
            frame->setFocusView(this);
        }
        event.consumed = true;
        return;
    }
    lastPoint_ = event.mousePosition;
    setValuePerPixel(event.modifiers.has(ModifierKey::Shift));
    dragSegment_ = segmentAt(event.mousePosition);
    // Opens the edit that onMouseMoveEvent tests for before it treats a move as a drag;
    // onMouseUpEvent closes it.
    beginEdit();
    event.consumed = true;
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

void BarBeatNumbox::onMouseMoveEvent(MouseMoveEvent& event)
{
    // Two states are told apart here: VellTextEdit's isEditing covers typing, CControl's the span
    // between beginEdit and endEdit.
    if (VellTextEdit::isEditing()) {
        VellTextEdit::onMouseMoveEvent(event);
        return;
    }
    auto* frame = getFrame();
    if (locked_) {
        if (frame)
            frame->setCursor(kCursorNotAllowed);
        return;
    }
    if (!event.buttonState.isLeft() || !CControl::isEditing()) {
        const int32_t segment = segmentAt(event.mousePosition);
        if (segment != kNoSegment && segment != hoverSegment_) {
            hoverSegment_ = segment;
            invalid();
        }
        return;
    }
    const float old = getValue();
    const CPoint& where = event.mousePosition;
    // Up and right both count as positive.
    const double d = (lastPoint_.y - where.y) + (where.x - lastPoint_.x);
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    if (shift != valuePerPixelShift_)
        setValuePerPixel(shift);
    // The value is a step since lastPoint_, not a position. With a value range of 1, moving 20
    // pixels gives 20 / 200 * 48 = 4.8, so 5; with Shift it is 3.2, so 3.
    const float value = std::round(valuePerPixel_ * float(d) * 48.f);
    // A step equal to the last one is not sent and lastPoint_ stays, so the distance goes on
    // building up until the rounded step differs.
    if (value != old) {
        CTextEdit::setValue(value);
        valueChanged();
        lastPoint_ = where;
    }
    if (frame)
        frame->setCursor(kCursorDefault);
    event.consumed = true;
}

void BarBeatNumbox::onMouseUpEvent(MouseUpEvent& event)
{
    if (VellTextEdit::isEditing()) {
        VellTextEdit::onMouseUpEvent(event);
        return;
    }
    if (CControl::isEditing())
        endEdit();
    dragSegment_ = kNoSegment;
    // The step is cleared after the edit has ended and without valueChanged, so the next drag
    // starts from zero.
    CTextEdit::setValue(0.f);
    event.consumed = true;
}

void BarBeatNumbox::onMouseExitEvent(MouseExitEvent& event)
{
    hoverSegment_ = kNoSegment;
    dragSegment_ = kNoSegment;
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    invalid();
    VellTextEdit::onMouseExitEvent(event);
}

void BarBeatNumbox::takeFocus()
{
    // Goes past VellTextEdit's own takeFocus while dragging or locked. A double click gets through
    // to it, since the press cleared dragSegment_ and opened no edit.
    if (dragSegment_ != kNoSegment || locked_ || CControl::isEditing()) {
        CView::takeFocus();
        return;
    }
    VellTextEdit::takeFocus();
}

void BarBeatNumbox::draw(CDrawContext* context)
{
    // The highlight is drawn first, so that it lies beneath the text.
    if (hoverSegment_ != kNoSegment) {
        CColor fill = getFontColor();
        fill.alpha = 48;
        context->setFillColor(fill);
        context->drawRect(segmentRect(hoverSegment_), kDrawFilled);
    }
    VellTextEdit::draw(context);
}
