/*
 * Draws the small views of a clip slot and turns clicks, the Return key and drags on them into
 * control values. The overview works in layers: layOut fits the clip's rows and length to the
 * view, the resting bars go into an image kept under a hash of what they depend on, and the lit
 * notes and playhead are drawn over it. Within a draw the layout and the active rows must be ready
 * before drawNotes reads them. The two play buttons share one frame-drawing routine and differ in
 * how they decide that they are on.
 */
#include "source/GUI/Clips/ClipWidgets.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

CColor overviewColour(IVellControlListener* listener, const char* name)
{
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// The two flag bits the play buttons change at creation: 17 off, 18 on.
void setPlayButtonFlags(CView& view)
{
    view.setViewFlag(1 << 17, false);
    view.setViewFlag(1 << 18, true);
}

// Masks the state down to the mouse buttons, so modifiers such as Shift do not matter, while a
// second button held with the left one makes this false.
bool leftAloneIn(const CButtonState& buttons)
{
    return (buttons.getButtonState() & (kLButton | kMButton | kRButton | kButton4 | kButton5)) == kLButton;
}

}  // namespace

// --- ClipOverview -----------------------------------------------------------------------------

ClipOverview::ClipOverview(const CRect& size, IVellControlListener* listener)
    : CView(size), noteColour(overviewColour(listener, "ClipOverviewNoteColor")),
      activeColour(overviewColour(listener, "ClipOverviewNoteActiveColor")),
      outsideColour(overviewColour(listener, "ClipOverviewNoteOutsideRegionColor")),
      playheadColour(overviewColour(listener, "ClipOverviewPlayheadColor"))
{}

// The cast gives null both for no clip and for a clip of another kind, so either counts as not
// plain.
bool ClipOverview::isPlainArpClip() const
{
    auto* arp = dynamic_cast<const ControllerArpClip*>(clip_);
    return arp && arp->getShape() != ControllerArpClip::kShapePattern;
}

// Pattern clips number their rows from kStrumRow, so subtracting this offset brings them to row 0.
// Other clips keep their note numbers as rows.
int32_t ClipOverview::rowOffset() const
{
    auto* arp = dynamic_cast<const ControllerArpClip*>(clip_);
    return arp && arp->getShape() == ControllerArpClip::kShapePattern ? ControllerArpClip::kStrumRow : 0;
}

// Fits the rows in use to the view height. Notes 60 to 64 give a lowest row of 60 and 5 rows, so a
// view 50 high gets rows of 10. A single note still gets kMinRows rows, which keeps its bar from
// filling the view.
void ClipOverview::layOut()
{
    layoutDirty_ = false;
    if (!clip_) {
        displayLength_ = 0.0;
        lowestRow_ = 0;
        rowHeight_ = 0.0;
        beatsPerPixel_ = 0.0;
        return;
    }
    const int32_t offset = rowOffset();
    // The start values lie beyond both ends, so the first note sets both limits. With no notes the
    // difference is negative and the minimum row count applies.
    int32_t lowest = 128;
    int32_t highest = 0;
    for (const auto& note : clip_->noteList()) {
        const int32_t row = note->noteNum - offset;
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
    }
    lowestRow_ = lowest < 1 ? 0 : lowest;
    rowCount_ = std::max(highest - lowest + 1, kMinRows);
    displayLength_ = clip_->displayLength;
    const double width = getViewSize().getWidth();
    // A view without width would divide by zero; it gets the minimum instead, as does an empty
    // length. 16 beats over 200 pixels give 0.08 beats per pixel.
    beatsPerPixel_ = std::max(width > 0.0 ? displayLength_ / width : 0.0, kMinBeatsPerPixel);
    rowHeight_ = getViewSize().getHeight() / rowCount_;
}

void ClipOverview::setViewSize(const CRect& rect, bool invalid)
{
    // The base class stores the new rectangle first; the next layOut reads it back through
    // getViewSize.
    CView::setViewSize(rect, invalid);
    layoutDirty_ = true;
    setDirty();
}

namespace {

// FNV-1a over the bytes of each value given.
struct OverviewKey
{
    uint64_t value = 1469598103934665603ull;
    // Hashes the object's raw bytes, so pass types without padding: padding bytes could differ
    // between equal values and rebuild the image for nothing.
    template <typename T>
    void add(const T& part)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&part);
        for (size_t i = 0; i < sizeof(T); ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

}  // namespace

// Needs a clip and a finished layout, since it reads the clip's region and the fields that layOut
// sets.
uint64_t ClipOverview::notesImageKey(double scaleFactor) const
{
    OverviewKey key;
    key.add(clip_);
    key.add(scaleFactor);
    key.add(getViewSize().getWidth());
    key.add(getViewSize().getHeight());
    // The active and playhead colours are left out because they are painted over the image and not
    // into it.
    for (const CColor& colour : {noteColour, outsideColour})
        key.add(colour);
    key.add(displayLength_);
    key.add(lowestRow_);
    key.add(rowCount_);
    key.add(rowOffset());
    key.add(isPlainArpClip());
    key.add(clip_->regionStartBeats);
    key.add(clip_->regionEndBeats);
    key.add(clip_->getPlaybackMode());
    const auto& notes = clip_->noteList();
    key.add(notes.size());
    // Moving or resizing a note changes the key without any flag being set. The row range is
    // different: it follows the notes only after the layout has been marked dirty.
    for (const auto& note : notes) {
        key.add(note->timeStamp);
        key.add(note->length);
        key.add(note->noteNum);
    }
    return key.value;
}

void ClipOverview::drawNotes(CDrawContext* context, const CRect& area, bool litOnly)
{
    if (layoutDirty_)
        layOut();
    // The bar positions below divide by the display length, so a zero length has to stop here.
    if (!clip_ || displayLength_ == 0.0)
        return;
    context->setLineWidth(1.0);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const bool plainArp = isPlainArpClip();
    const int32_t offset = rowOffset();
    // A plain arp clip shows its notes in the outside colour wherever they lie, because its own
    // pattern is not what plays.
    const CColor base = plainArp ? outsideColour : noteColour;
    const double width = area.getWidth();
    const bool staticMode = clip_->getPlaybackMode() == kStaticPlaybackMode;
    const CColor* current = nullptr;
    for (const auto& note : clip_->noteList()) {
        const int32_t row = note->noteNum - offset;
        const CColor* colour = &base;
        if (litOnly) {
            // The notes come in time order: none after the playhead sounds.
            if (playhead_ < note->timeStamp)
                break;
            // The row flags come from the last draw, so this pass relies on draw having filled
            // them. The end of a note is exclusive: one at 4 of length 1 is no longer lit at 5.
            if (playLevel_ <= 1 || !isRowActive(row) || playhead_ >= note->timeStamp + note->length)
                continue;
            colour = &activeColour;
        } else {
            // The region is half open: a note starting at its start is inside, one starting at its
            // end is outside.
            bool outside =
                note->timeStamp < clip_->regionStartBeats || note->timeStamp >= clip_->regionEndBeats;
            // In static mode just the notes that start exactly at the region start keep the base
            // colour.
            if (staticMode && note->timeStamp != clip_->regionStartBeats)
                outside = true;
            if (outside)
                colour = &outsideColour;
        }
        const int32_t m = row - lowestRow_;
        if (m < 0 || m > rowCount_)
            continue;
        const double x1 = area.left + note->timeStamp / displayLength_ * width;
        // With 16 beats over 160 pixels, a note at 4 of length 1 runs from 40 to 49; the missing
        // pixel separates it from a note that follows directly. For a very short note the
        // subtraction puts x2 left of x1, which is why the rectangle sorts the two.
        const double x2 = x1 + std::max(note->length, kMinNoteLength) / displayLength_ * width - 1.0;
        // Row 0 of the layout sits at the bottom and y grows downwards, so higher notes are drawn
        // further up. The row height comes from the view, so the area must have the view's height.
        const double upper = area.bottom - (m + 1) * rowHeight_;
        const CRect bar(std::min(x1, x2), upper, std::max(x1, x2), upper + rowHeight_);
        if (bar.right < area.left || bar.left > area.right)
            continue;
        // Fill and frame colour are set again just when the colour changes from the previous bar.
        if (colour != current) {
            context->setFillColor(*colour);
            context->setFrameColor(*colour);
            current = colour;
        }
        context->drawRect(bar, kDrawFilledAndStroked);
    }
}

void ClipOverview::draw(CDrawContext* context)
{
    // The layout has to come first: the image key, the bars and the playhead position all read its
    // results.
    if (layoutDirty_)
        layOut();
    activeRows_.fill(0);
    if (!clip_) {
        notesImage_ = nullptr;
        setDirty(false);
        return;
    }
    const bool plainArp = isPlainArpClip();
    const int32_t offset = rowOffset();
    // A plain arp clip leaves the rows cleared, so the lit pass further down finds nothing to draw
    // for it.
    if (!plainArp)
        for (const auto& note : clip_->noteList()) {
            if (playhead_ < note->timeStamp)
                break;
            const int32_t row = note->noteNum - offset;
            // The notes are walked in time order, so the last one begun on a row decides the row's
            // flag.
            if (row >= 0 && row < 128)
                activeRows_[size_t(row)] = playhead_ < note->timeStamp + note->length ? 1 : 0;
        }

    const CRect view = getViewSize();
    const double scaleFactor = context->getScaleFactor();
    const uint64_t key = notesImageKey(scaleFactor);
    // A missing image is rendered again even if the key matches, so a failed rendering is tried
    // anew at the next draw.
    if (!notesImage_ || key != notesImageKey_) {
        notesImageKey_ = key;
        // The image is drawn from its own origin, so moving the view without resizing it leaves
        // the key unchanged and the image usable.
        const CRect local(0., 0., view.getWidth(), view.getHeight());
        notesImage_ = renderBitmapOffscreen(local.getSize(), scaleFactor,
                                            [&](CDrawContext& image) { drawNotes(&image, local, false); });
    }
    if (notesImage_)
        notesImage_->draw(context, view);
    drawNotes(context, view, true);
    if (!plainArp && playLevel_ > 1 && playhead_ > 0.001 && displayLength_ > 0.0) {
        // A playhead at 4 of 16 beats stands a quarter of the way across; the clamp holds one past
        // the end at the right edge.
        const double x = view.left + view.getWidth() * std::clamp(playhead_ / displayLength_, 0.0, 1.0);
        context->setFrameColor(playheadColour);
        context->setLineWidth(1.0);
        context->drawLine(CPoint(x, view.top), CPoint(x, view.bottom));
    }
    setDirty(false);
}

// --- Play buttons -----------------------------------------------------------------------------

void ClipPlayState::drawFrames(CControl& button, CDrawContext* context, const ClipPlayState& state, bool on)
{
    CBitmap* bitmap = button.getDrawBackground();
    if (bitmap) {
        // The frames are stacked vertically: a bitmap 90 high has frames of 30, with off at 0, on
        // at 30 and waiting at 60.
        const CCoord frame = bitmap->getHeight() / 3.0;
        const CRect size = button.getViewSize();
        if (state.clip && state.playState == 1) {
            bitmap->draw(context, size, CPoint(0.0, 0.0), 1.f);
            // The fraction of the beat drives the fade: position 2.25 gives 0.75, and each whole
            // beat starts again at full strength.
            const double fade = 1.0 - (state.position - std::floor(state.position));
            bitmap->draw(context, size, CPoint(0.0, 2.0 * frame), static_cast<float>(fade));
        } else {
            bitmap->draw(context, size, CPoint(0.0, on ? frame : 0.0), 1.f);
        }
    }
    button.setDirty(false);
}

ClipPlayButton::ClipPlayButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag)
{
    setPlayButtonFlags(*this);
}

void ClipPlayButton::draw(CDrawContext* context)
{
    ClipPlayState::drawFrames(*this, context, state, getValue() >= 0.5f);
}

CMouseEventResult ClipPlayButton::onMouseEntered(CPoint&, const CButtonState&)
{
    state.hovered = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult ClipPlayButton::onMouseExited(CPoint&, const CButtonState&)
{
    state.hovered = false;
    invalid();
    return kMouseEventHandled;
}

void ClipPlayButton::toggle(bool shift)
{
    // With Shift at the maximum the value stays put, yet the callers still report valueChanged,
    // and that is what starts the clip again.
    if (getValue() != getMax())
        value = getMax();
    else if (!shift)
        value = getMin();
    invalid();
}

CMouseEventResult ClipPlayButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult ClipPlayButton::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // A release without an edit opened by onMouseDown changes nothing. A release outside the
    // button closes the edit without touching the value, which lets the user cancel a press.
    if (isEditing()) {
        if (getViewSize().pointInside(where)) {
            toggle((buttons.getModifierState() & kShift) != 0);
            valueChanged();
        }
        endEdit();
    }
    return kMouseEventHandled;
}

void ClipPlayButton::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown || event.virt != VirtualKey::Return)
        return;
    // Return works alone or with Shift; with any other modifier the event stays unconsumed for
    // others to handle.
    if (!(event.modifiers.empty() || event.modifiers.is(ModifierKey::Shift)))
        return;
    toggle(event.modifiers.has(ModifierKey::Shift));
    beginEdit();
    valueChanged();
    endEdit();
    event.consumed = true;
}

ArpPlayButton::ArpPlayButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRadioButton(size, listener, tag)
{
    setPlayButtonFlags(*this);
}

void ArpPlayButton::draw(CDrawContext* context)
{
    // A radio button is on when the shared value equals its own click value, compared with a
    // tolerance because both are floats.
    ClipPlayState::drawFrames(*this, context, state, std::fabs(getValue() - getClickValue()) < kTolerance);
}

CMouseEventResult ArpPlayButton::onMouseEntered(CPoint&, const CButtonState&)
{
    state.hovered = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult ArpPlayButton::onMouseExited(CPoint&, const CButtonState&)
{
    state.hovered = false;
    invalid();
    return kMouseEventHandled;
}

// --- ClipNameLabel ----------------------------------------------------------------------------

bool ClipNameLabel::showsText(CDrawContext* context) const
{
    const std::string& text = getText();
    // The cast keeps bytes from 0x80 up, as in a UTF-8 name, from turning negative where char is
    // signed and being taken for control characters.
    if (text.empty() || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f)
        return false;
    // The width is measured in the context's current font, so the label's font has to be set
    // before it.
    context->setFont(getFont());
    context->setDrawMode(kAntiAliasing);
    return context->getStringWidth(text) >= kMinTextWidth;
}

void ClipNameLabel::draw(CDrawContext* context)
{
    if (!showsText(context)) {
        setDirty(false);
        return;
    }
    context->setFont(getFont());
    VellTextLabel::draw(context);
}

// --- ClipTransposeControl ---------------------------------------------------------------------

float ClipTransposeControl::snapToOctave(float value)
{
    // Value 0.45 gives step 43, nearest to octave 4, hence 0.5. The upper limit matters at 1.0,
    // which would otherwise give step 97 instead of 96, the eighth octave.
    const int32_t semitones =
        std::min(static_cast<int32_t>(std::floor(value * kSemitoneSteps)), kSemitoneSteps - 1);
    return static_cast<float>(std::round(semitones / 12.0) * 0.125);
}

CMouseEventResult ClipTransposeControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!leftAloneIn(buttons) || !isEditing() || where == lastMousePoint())
        return kMouseEventHandled;
    rememberMousePoint(where);
    const float before = value;
    // The value is worked out from the start of the drag and not from the last move, so snapping
    // and limiting do not add up over the drag. Moving up raises it.
    value = static_cast<float>(dragStartPoint().y - where.y) / getMouseRange() + dragStartValue();
    if (buttons.getModifierState() & kShift)
        value = snapToOctave(value);
    // Brings the value back into range before the comparison, so dragging on beyond an end reports
    // no further changes.
    bounceValue();
    if (value != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}
