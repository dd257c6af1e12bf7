/*
 * Turns mouse positions into notes and velocities, and draws the pressed, marked and shaded keys
 * of two keyboards over a shared key geometry. The base class holds the note range, the key states
 * and the held key. A press stores the note in heldKey_ and the velocity as the control's value,
 * then calls valueChanged; a release sets heldKey_ to -1 and calls it again, so a listener tells
 * the two apart by the held key. Setters go through markChanged, and each draw has to end in
 * finishDraw to settle the dirty flag.
 */
#include "source/GUI/Keyboards/PianoKeyboards.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace keyboard_layout {

bool isWhiteSemitone(int32_t semitone)
{
    return whiteIndexOf(semitone) >= 0;
}

// Gives the white key's position within the octave, 0 to 6, or -1 for a black key. Callers use the
// -1 to skip the lower part, which black keys do not have.
int32_t whiteIndexOf(int32_t semitone)
{
    for (int32_t w = 0; w < 7; ++w)
        if (kWhiteSemitones[size_t(w)] == semitone)
            return w;
    return -1;
}

}  // namespace keyboard_layout

namespace {

using keyboard_layout::isWhiteSemitone;
using keyboard_layout::kBlackKeyLength;
using keyboard_layout::kKeyHeight;
using keyboard_layout::kOctaveWidth;
using keyboard_layout::kUpperEdges;
using keyboard_layout::kWhiteKeyWidth;
using keyboard_layout::kWhiteSemitones;
using keyboard_layout::whiteIndexOf;

// The numerator stays just below 12, so flooring the product gives at most 11 even for a position
// equal to the full octave width.
constexpr double kUpperStripScale = 11.999999642372142 / kOctaveWidth;
// This is 1/39: a click on a black key 39 px below the top gives velocity 1.0, and one at 19.5 px
// gives 0.5.
constexpr double kBlackVelocityScale = 0.02564102564102564;
constexpr double kMarkTop = 1.0;
constexpr double kMarkBottom = 3.0;
constexpr double kShadeInset = 5.0;
constexpr int32_t kMiddleC = 60;

// Every edge is truncated the same way, so two neighbouring strips that share an edge, say 12.9,
// both use 12 and leave neither gap nor overlap. The price is that key widths can differ by a
// pixel.
CRect truncatedRect(double left, double top, double right, double bottom)
{
    return {std::trunc(left), std::trunc(top), std::trunc(right), std::trunc(bottom)};
}

// The upper strip of a semitone in an octave starting at x0.
CRect upperStrip(double x0, double top, int32_t semitone)
{
    return truncatedRect(x0 + kUpperEdges[size_t(semitone)], top, x0 + kUpperEdges[size_t(semitone) + 1],
                         top + kBlackKeyLength);
}

// The lower part of a white key.
CRect lowerStrip(double x0, double top, int32_t white)
{
    return truncatedRect(x0 + white * kWhiteKeyWidth, top + kBlackKeyLength,
                         x0 + (white + 1) * kWhiteKeyWidth, top + kKeyHeight);
}

// The 2-px bar along the top of a key's upper strip that marks it.
CRect markBar(const CRect& strip, int32_t semitone)
{
    if (!isWhiteSemitone(semitone))
        return {strip.left + 1, strip.top + kMarkTop, strip.right - 1, strip.top + kMarkBottom};
    // Semitones 0 and 5 follow a white key, so their bar starts 1 px in to keep it apart from the
    // neighbour's. The other white keys follow a black key, whose own bar already stops 1 px
    // short.
    const double inset = semitone == 0 || semitone == 5 ? 1.0 : 0.0;
    return {strip.left + inset, strip.top + kMarkTop, strip.right, strip.top + kMarkBottom};
}

void fillKeyRect(CDrawContext* context, const CRect& rect, CColor colour)
{
    context->setFillColor(colour);
    context->drawRect(rect, kDrawFilled);
}

CColor keyboardColour(IVellControlListener* listener, const char* name)
{
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

}  // namespace

// --- PianoKeyboardBase -----------------------------------------------------------------------------

PianoKeyboardBase::PianoKeyboardBase(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
}

void PianoKeyboardBase::setBaseNote(int32_t note)
{
    // The note is rounded down to a C: 61 becomes 60, and 127 becomes 120. Code below relies on
    // this when it takes index % 12 as the semitone.
    note = std::clamp(note, 0, kNumNotes - 1);
    baseNote_ = note - note % 12;
    // Keeps baseNote_ + numKeys_ within the 128 notes, which the unchecked array reads by key
    // index depend on. A base of 120 leaves at most 8 keys, and lowering the base later does not
    // bring the old count back.
    numKeys_ = std::clamp(numKeys_, 1, kNumNotes - baseNote_);
    markChanged();
}

void PianoKeyboardBase::setNumKeys(int32_t count)
{
    numKeys_ = std::clamp(count, 1, kNumNotes - baseNote_);
    markChanged();
}

void PianoKeyboardBase::setKeyState(int32_t note, int32_t state)
{
    if (note < 0 || note >= kNumNotes)
        return;
    keyStates_[size_t(note)] = static_cast<int8_t>(state);
    markChanged();
}

int32_t PianoKeyboardBase::getKeyState(int32_t note) const
{
    return note >= 0 && note < kNumNotes ? keyStates_[size_t(note)] : 0;
}

void PianoKeyboardBase::markChanged()
{
    changed_ = true;
    setDirty(true);
}

// Lets a change last for two draws. The first draw after markChanged finds changed_ true, so it
// leaves the control dirty and clears changed_; the next one finds it false and clears the dirty
// flag. Early returns in draw need this call too.
void PianoKeyboardBase::finishDraw()
{
    setDirty(changed_);
    changed_ = false;
}

// The index counts from the base note and must lie within the key range, as it is not checked. A
// negative state counts as pressed for the first key only.
bool PianoKeyboardBase::isPressed(int32_t index) const
{
    if (index == 0)
        return keyStates_[size_t(baseNote_)] != 0;
    return keyStates_[size_t(baseNote_ + index)] > 0;
}

// State 1 maps to row 0 and state 2 to row 1 of the image. The first key stays on row 0 because
// the key below it is outside the view.
int32_t PianoKeyboardBase::imageRowOf(int32_t index) const
{
    return index == 0 ? 0 : std::max(0, keyStates_[size_t(baseNote_ + index)] - 1);
}

CMouseEventResult PianoKeyboardBase::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    return onMouseMoved(where, buttons);
}

CMouseEventResult PianoKeyboardBase::onMouseUp(CPoint&, const CButtonState& buttons)
{
    // Releasing with exactly Shift and Alt down leaves heldKey_ set and reports nothing, so the
    // note stays held. A later release without them ends it.
    if (buttons.getModifierState() == (kShift | kAlt))
        return kMouseEventHandled;
    if (heldKey_ != -1) {
        // Cleared before the call, since the listener reads the held key to recognise a release.
        heldKey_ = -1;
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult PianoKeyboardBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const CRect& size = getViewSize();
    // Only x is clamped, so a drag past either side stays on the outermost keys. A y above the
    // view still counts as the upper part.
    const double x = std::clamp(where.x, size.left, size.right) - size.left;
    const double y = where.y - size.top;
    const auto octave = static_cast<int32_t>(std::trunc(x / kOctaveWidth));
    const int32_t p =
        static_cast<int32_t>(std::trunc(x)) % static_cast<int32_t>(std::trunc(kOctaveWidth + 0.5));
    // Down to the black key length the octave is split into twelve equal slices, one per semitone;
    // below that into seven, one per white key, which the table turns into semitones.
    const int32_t semitone = y <= kBlackKeyLength
                                 ? static_cast<int32_t>(std::floor(kUpperStripScale * p))
                                 : kWhiteSemitones[size_t(std::floor(7.0 / kOctaveWidth * p))];
    // The right edge can fall into an octave past the last key. With 96 keys, semitone 3 of octave
    // 8 gives 99 and is pulled back to 95.
    const int32_t index = std::clamp(semitone + 12 * octave, 0, numKeys_ - 1);
    const int32_t note = index + baseNote_;
    // Moving within the same key sends nothing, so the velocity stays the one taken where the
    // pointer entered the key.
    if (note == heldKey_)
        return kMouseEventHandled;
    // Dragging to another key replaces the held note with no separate release call; the listener
    // has to end the previous note itself when it sees the new one.
    heldKey_ = note;
    const double height = size.getHeight();
    // White keys scale over the whole height: y = 40 in a view 80 high gives 0.5. A view without
    // height gives 1.0 rather than dividing by zero.
    const double velocity =
        isWhiteSemitone(note % 12) ? (height > 0 ? y / height : 1.0) : y * kBlackVelocityScale;
    setValue(static_cast<float>(velocity));
    valueChanged();
    return kMouseEventHandled;
}

// --- PianoKeyboard ---------------------------------------------------------------------------------

PianoKeyboard::PianoKeyboard(const CRect& size, IVellControlListener* listener, int32_t tag)
    : PianoKeyboardBase(size, listener, tag), font_(shared(kNormalFont)),
      fontColor_(keyboardColour(listener, "kMyBlackCColor")),
      inScaleColour_(keyboardColour(listener, "KeyboardInScaleHighlightColor")),
      clipShade_(keyboardColour(listener, "KeyboardClipTrigOctaveShade")),
      arpShade_(keyboardColour(listener, "KeyboardArpTrigOctaveShade"))
{}

// Stores 0 for released, 1 for pressed, and 2 for a white key pressed together with the next white
// key below it, which selects another image row. As that depends on the neighbour, changing a
// white key also updates the white key above. Black keys only get 0 or 1.
void PianoKeyboard::setKeyState(int32_t note, int32_t state)
{
    if (note < 0 || note >= kNumNotes)
        return;
    state = state != 0 ? 1 : 0;
    keyStates_[size_t(note)] = static_cast<int8_t>(state);
    if (isWhiteSemitone(note % 12)) {
        if (state != 0) {
            int32_t below = note - 1;
            while (below >= 0 && !isWhiteSemitone(below % 12))
                --below;
            if (below >= 0 && keyStates_[size_t(below)] != 0)
                keyStates_[size_t(note)] = 2;
        }
        int32_t above = note + 1;
        while (above < kNumNotes && !isWhiteSemitone(above % 12))
            ++above;
        // Pressing looks for a 1 above and makes it 2; releasing looks for a 2 and makes it 1.
        // With 62 held, pressing 60 turns 62 from 1 to 2, and releasing 60 turns it back. A
        // released key above matches neither case.
        if (above < kNumNotes && keyStates_[size_t(above)] == 2 - state)
            keyStates_[size_t(above)] = static_cast<int8_t>(state + 1);
    }
    markChanged();
}

void PianoKeyboard::setInScale(int32_t note, bool inScale)
{
    if (note < 0 || note >= kNumNotes)
        return;
    inScale_[size_t(note)] = inScale;
    markChanged();
}

bool PianoKeyboard::isInScale(int32_t note) const
{
    return note >= 0 && note < kNumNotes && inScale_[size_t(note)];
}

void PianoKeyboard::setTriggerOctaves(int32_t clipOctave, int32_t arpOctave)
{
    clipOctave_ = clipOctave;
    arpOctave_ = arpOctave;
    markChanged();
}

void PianoKeyboard::setFont(CFontDesc* font)
{
    // A null font keeps the current one.
    if (!font)
        return;
    font_ = shared(font);
    markChanged();
}

void PianoKeyboard::setFontColor(CColor colour)
{
    fontColor_ = colour;
    markChanged();
}

void PianoKeyboard::setInScaleColor(CColor colour)
{
    inScaleColour_ = colour;
    markChanged();
}

void PianoKeyboard::setClipShade(CColor colour)
{
    clipShade_ = colour;
    markChanged();
}

void PianoKeyboard::setArpShade(CColor colour)
{
    arpShade_ = colour;
    markChanged();
}

// Octave numbers start at -2 for note 0, so octave 1 covers notes 36 to 47. When both triggers
// share an octave it is split instead of shaded twice: 36 to 41 go to the clip, 42 to 47 to the
// arp.
std::pair<bool, bool> PianoKeyboard::shadingOf(int32_t note) const
{
    auto covers = [note](int32_t octave) {
        return octave >= -2 && 12 * (octave + 2) <= note && note < 12 * (octave + 3);
    };
    bool clip = covers(clipOctave_);
    bool arp = covers(arpOctave_);
    if (clip && arp) {
        clip = note % 12 <= 5;
        arp = !clip;
    }
    return {clip, arp};
}

void PianoKeyboard::fillShades(CDrawContext* context, const CRect& rect, std::pair<bool, bool> shades)
{
    if (shades.first)
        fillKeyRect(context, rect, clipShade_);
    if (shades.second)
        fillKeyRect(context, rect, arpShade_);
}

// Draws a C that ends the keyboard as a full-width key, because no black key follows it. The
// pressed image is put together from two pieces: the first 9 px come from the image's C, the rest
// from the last 6 px of its octave, where B has no black key to its right.
void PianoKeyboard::drawTopC(CDrawContext* context, CBitmap* image, double rowHeight, int32_t index)
{
    const double x0 = getViewSize().left + (index / 12) * kOctaveWidth;
    const double top = getViewSize().top;
    const int32_t note = getBaseNote() + index;
    CRect left = truncatedRect(x0, top, x0 + 9, top + kKeyHeight);
    CRect right = truncatedRect(x0 + 9, top, x0 + kWhiteKeyWidth, top + kKeyHeight);
    if (isPressed(index)) {
        const double rowTop = imageRowOf(index) * rowHeight;
        context->drawBitmap(*image, left, CPoint(0, rowTop));
        context->drawBitmap(*image, right, CPoint(kOctaveWidth - 6, rowTop));
    } else if (inScale_[size_t(note)]) {
        fillKeyRect(context, truncatedRect(x0 + 1, top + kMarkTop, x0 + kWhiteKeyWidth, top + kMarkBottom),
                    inScaleColour_);
    }
    // Shades start 5 px down so that the scale mark at the top stays visible.
    left.top = right.top = std::trunc(top + kShadeInset);
    const auto shades = shadingOf(note);
    fillShades(context, left, shades);
    fillShades(context, right, shades);
}

void PianoKeyboard::draw(CDrawContext* context)
{
    CBitmap* image = getDrawBackground();
    if (!image) {
        finishDraw();
        return;
    }
    const double rowHeight = image->getHeight() / 2.0;
    const CRect& size = getViewSize();
    const int32_t baseNote = getBaseNote();
    const int32_t numKeys = getNumKeys();
    for (int32_t i = 0; i < numKeys; ++i) {
        const int32_t note = baseNote + i;
        const int32_t s = i % 12;
        // Applies to counts such as 97, where index 96 is a C with nothing after it. It is the
        // last key, so the loop can stop.
        if (i == numKeys - 1 && s == 0) {
            drawTopC(context, image, rowHeight, i);
            break;
        }
        const double x0 = size.left + (i / 12) * kOctaveWidth;
        const double top = size.top;
        const auto shades = shadingOf(note);
        const bool pressed = isPressed(i);
        const double rowTop = imageRowOf(i) * rowHeight;
        CRect upper = upperStrip(x0, top, s);
        // The image is drawn for pressed keys only, and it takes the place of the scale mark while
        // the key is down.
        if (pressed)
            context->drawBitmap(*image, upper, CPoint(kUpperEdges[size_t(s)], rowTop));
        else if (inScale_[size_t(note)])
            fillKeyRect(context, markBar(upper, s), inScaleColour_);
        upper.top += kShadeInset;
        fillShades(context, upper, shades);
        if (const int32_t white = whiteIndexOf(s); white >= 0) {
            const CRect lower = lowerStrip(x0, top, white);
            if (pressed)
                context->drawBitmap(*image, lower, CPoint(white * kWhiteKeyWidth, rowTop + kBlackKeyLength));
            fillShades(context, lower, shades);
        }
        if (note == kMiddleC) {
            // The base is a multiple of 12, so the division is exact: from base 36, note 60 starts
            // 5 - 3 = 2 octaves in.
            const double xc = size.left + (5 - baseNote / 12) * kOctaveWidth;
            context->setFont(font_);
            context->setFontColor(fontColor_);
            context->drawString("C3",
                                CRect(xc + 1, top + kBlackKeyLength, xc + kWhiteKeyWidth, top + kKeyHeight),
                                kCenterText, true);
        }
    }
    finishDraw();
}

// --- ClipTriggerKeyboard ---------------------------------------------------------------------------

ClipTriggerKeyboard::ClipTriggerKeyboard(const CRect& size, IVellControlListener* listener, int32_t tag)
    : PianoKeyboardBase(size, listener, tag),
      spanHighlight_(keyboardColour(listener, "KeyboardSpanHighlightColor"))
{}

void ClipTriggerKeyboard::setClipSlotInfo(int32_t slot, int32_t playState, int32_t spanPlayState)
{
    // Repeated reports of the same states return here, so they cause no redraw.
    if (!validSlot(slot) ||
        (playStates_[size_t(slot)] == playState && spanPlayStates_[size_t(slot)] == spanPlayState))
        return;
    playStates_[size_t(slot)] = playState;
    spanPlayStates_[size_t(slot)] = spanPlayState;
    setKeyState(getBaseNote() + slot, playState != 0 || spanPlayState != 0 ? 1 : 0);
}

void ClipTriggerKeyboard::setClipSlotKind(int32_t slot, int32_t spanMode)
{
    if (!validSlot(slot) || spanModes_[size_t(slot)] == spanMode)
        return;
    spanModes_[size_t(slot)] = spanMode;
    markChanged();
}

void ClipTriggerKeyboard::setClipHasContent(int32_t slot, bool hasContent)
{
    if (!validSlot(slot) || content_[size_t(slot)] == hasContent)
        return;
    content_[size_t(slot)] = hasContent;
    markChanged();
}

void ClipTriggerKeyboard::setSpanClip(int32_t slot)
{
    // The slot is stored unchecked. One such as -1 equals no key in the comparisons, and array
    // reads through it are guarded by validSlot.
    spanClip_ = slot;
    markChanged();
}

void ClipTriggerKeyboard::setRecordingClip(int32_t slot)
{
    recordingClip_ = slot;
    markChanged();
}

void ClipTriggerKeyboard::setPlayheadPosition(double beats)
{
    if (beats == beatPosition_)
        return;
    beatPosition_ = beats;
    // A new position alters the picture only through the fade in keyAlpha, so a redraw is
    // requested only while some clip or the span clip has state 1.
    const bool waiting =
        std::any_of(playStates_.begin(), playStates_.end(), [](int32_t s) { return s == 1; });
    if (waiting || (validSlot(spanClip_) && spanPlayStates_[size_t(spanClip_)] == 1))
        markChanged();
}

float ClipTriggerKeyboard::keyAlpha(int32_t index) const
{
    if (!validSlot(index) || !isPressed(index))
        return 1.f;
    const bool waiting = (spanModes_[size_t(index)] == 0 && playStates_[size_t(index)] == 1) ||
                         (index == spanClip_ && spanPlayStates_[size_t(index)] == 1);
    if (!waiting)
        return 1.f;
    // A waiting key fades over each beat and returns to full strength on the next: beat 2.25 gives
    // 0.75, beat 3.0 gives 1.0. For negative positions fmod is negative, and the clamp holds the
    // result at 1.
    return static_cast<float>(std::clamp(1.0 - std::fmod(beatPosition_, 1.0), 0.0, 1.0));
}

void ClipTriggerKeyboard::setSpanHighlightColor(CColor colour)
{
    spanHighlight_ = colour;
    markChanged();
}

CMouseEventResult ClipTriggerKeyboard::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // While a key is held, moves are swallowed so that a drag does not trigger further clips.
    // Presses arrive here too, so a key kept by a Shift+Alt release blocks new ones until a plain
    // release.
    if (buttons.isLeftButton() && getHeldKey() != -1)
        return kMouseEventHandled;
    return PianoKeyboardBase::onMouseMoved(where, buttons);
}

void ClipTriggerKeyboard::draw(CDrawContext* context)
{
    CBitmap* image = getDrawBackground();
    if (!image) {
        finishDraw();
        return;
    }
    const double rowHeight = image->getHeight() / (threeRows_ ? 3.0 : 2.0);
    const CRect& size = getViewSize();
    for (int32_t i = 0; i < getNumKeys(); ++i) {
        const int32_t s = i % 12;
        const double x0 = size.left + (i / 12) * kOctaveWidth;
        const double top = size.top;
        const bool pressed = isPressed(i);
        const float alpha = keyAlpha(i);
        const bool recording = s == recordingClip_;
        const bool span = s == spanClip_;
        // Recording takes precedence over span: row 2 for the recording clip, row 1 for the span
        // clip, row 0 otherwise.
        const double rowOffset = recording ? 2 * rowHeight : span ? rowHeight : 0.0;
        const double stripLeft = kUpperEdges[size_t(s)];
        CRect upper = upperStrip(x0, top, s);
        if (hasContent(i)) {
            // A slot with content shows in the top 5 px, from the image for clip mode or
            // recording, otherwise as a bar in the span colour. It is drawn without alpha, so it
            // stays steady while the key fades.
            if (recording || getSpanMode(i) == 0)
                context->drawBitmap(*image,
                                    CRect(upper.left, upper.top, upper.right, upper.top + kShadeInset),
                                    CPoint(stripLeft, rowOffset));
            else
                fillKeyRect(context, markBar(upper, s), spanHighlight_);
        }
        if (pressed || span || recording) {
            // Target and source both move down by 5 px, which keeps the image aligned and leaves
            // the content strip untouched.
            upper.top += kShadeInset;
            context->drawBitmap(*image, upper, CPoint(stripLeft, rowOffset + kShadeInset), alpha);
            if (const int32_t white = whiteIndexOf(s); white >= 0)
                context->drawBitmap(*image, lowerStrip(x0, top, white),
                                    CPoint(white * kWhiteKeyWidth, rowOffset + kBlackKeyLength), alpha);
        }
    }
    finishDraw();
}
