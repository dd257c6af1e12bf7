/*
 * Maps a clip's beats to view pixels and back, and draws the time grid and overlays from that
 * mapping. updateScale derives the pixel sizes of a beat, bar and step from the width and the
 * clip's window, then updateBarOffset places beat 0, on which beatToX relies. Both mark the cached
 * grid stale, and the next drawBackground renders it again. Pointer gestures run from
 * beginPointerDrag through moves to resetPointerDrag, while pan and zoom write the new window to
 * the clip rather than to fields here. A change of the window therefore needs updateScale before
 * the cached sizes are right again.
 */
#include "source/GUI/PianoRoll/TimelineControlBase.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// The colours are written directly, without setGridColour, because gridDirty_ starts out true.
// updateScale runs as this class's own version here, since a virtual call in a constructor does
// not reach a derived override.
TimelineControlBase::TimelineControlBase(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    colours.background = uiColour("AutomationLaneBackground");
    colours.barLine = uiColour("PianoRollBarBeatStepColorA");
    colours.beatLine = uiColour("PianoRollBarBeatStepColorB");
    colours.stepLine = uiColour("PianoRollBarBeatStepColorC");
    colours.shade = uiColour("PianoRollBeatOrBarShadeAlpha");
    colours.playhead = uiColour("PianoRollPlayheadColor");
    colours.pastRegion = uiColour("PianoRollShadePastRegionEndAlphaColor");
    colours.selectionFill = uiColour("PianoRollLassoFillColor");
    font_ = new CFontDesc("Arial", 10.);
    updateScale();
}

// The view holds one reference to its font, from the constructor's new or from setFont, and gives
// it back here.
TimelineControlBase::~TimelineControlBase()
{
    background_ = nullptr;
    if (font_)
        font_->forget();
}

// A pointer to member lets one setter serve each colour, as in setGridColour(&Colours::barLine,
// c). Writing a grid colour straight into the field would leave the old one in the cached bitmap
// until something else marks it stale.
void TimelineControlBase::setGridColour(CColor Colours::*member, CColor colour)
{
    colours.*member = colour;
    gridDirty_ = true;
    setDirty();
}

void TimelineControlBase::setFont(CFontDesc* font)
{
    // The new font is retained before the old one is released, so passing the font already held
    // cannot destroy it in between. Null is accepted and leaves the view without a font.
    if (font)
        font->remember();
    if (font_)
        font_->forget();
    font_ = font;
    setDirty();
}

// The clip is kept as a plain pointer and never deleted here, so it must stay valid until another
// clip or null is set. Null keeps the last grid division and falls back to the default window.
void TimelineControlBase::setClip(ControllerClipBase* clip)
{
    clip_ = clip;
    if (clip_)
        setGridDivision(clip_->gridDivision);
    // Needed even after setGridDivision, which returns early for an unchanged division and never
    // touches the bar and beat sizes.
    updateScale();
}

// The division counts steps per beat, so 4 gives steps of 0.25 beats. The clamp to at least 1 also
// keeps the division below from dividing by zero.
void TimelineControlBase::setGridDivision(int32_t division)
{
    division = std::clamp(division, 1, kMaxGridDivision);
    if (division == gridDivision_)
        return;
    gridDivision_ = division;
    stepLength_ = 1.0 / division;
    // Only the step size depends on the division. With 800 pixels showing 8 beats, a division of 8
    // gives 100 * 0.125 = 12.5 pixels.
    pixelsPerStep_ = getWidth() / visibleLength() * stepLength_;
    gridDirty_ = true;
    setDirty();
}

double TimelineControlBase::visibleLength() const
{
    return clip_ ? clip_->gridWidth : kDefaultVisibleLength;
}

double TimelineControlBase::viewStart() const
{
    return clip_ ? clip_->gridXOffset : 0.0;
}

double TimelineControlBase::clipLength() const
{
    return clip_ ? clip_->displayLength : kDefaultVisibleLength;
}

bool TimelineControlBase::snaps() const
{
    return clip_ && clip_->snapEnabled;
}

void TimelineControlBase::updateScale()
{
    const double width = getWidth();
    const double length = visibleLength();
    pixelsPerBeat_ = width / length;
    pixelsPerBar_ = pixelsPerBeat_ * beatsPerBar_;
    pixelsPerStep_ = pixelsPerBeat_ * stepLength_;
    updateBarOffset();
}

// Computes where beat 0 lies relative to the view's left edge, which is zero or negative. With 800
// pixels showing 8 beats from beat 6, a bar is 400 pixels: bars is 2, rest is 2, partial is 200,
// and the offset is 200 - 800 = -600, so beatToX(6) lands on the left edge.
void TimelineControlBase::updateBarOffset()
{
    const double start = viewStart();
    barOffset_ = 0.0;
    if (clip_ && start > 0.0) {
        const double bars = std::ceil(start / beatsPerBar_);
        const double rest = std::fmod(start, beatsPerBar_);
        const double partial = rest > 0.0 ? (1.0 - rest / beatsPerBar_) * pixelsPerBar_ : 0.0;
        barOffset_ = partial - bars * pixelsPerBar_;
    }
    gridDirty_ = true;
    setDirty();
}

void TimelineControlBase::setViewSize(const CRect& rect, bool invalid)
{
    // The base class takes the new size first, because updateScale reads the width from it.
    VellControl::setViewSize(rect, invalid);
    updateScale();
}

double TimelineControlBase::xToBeats(double x, bool snap) const
{
    const double width = getWidth();
    if (!snap)
        return x / width * visibleLength();
    // The floor picks the step that contains x, not the nearest one. With 800 pixels for 8 beats
    // and steps of 0.25, x = 130 gives floor(5.2) * 0.25 = 1.25 beats, against 1.3 unsnapped.
    return std::floor(x * visibleLength() / (width * stepLength_)) * stepLength_;
}

// Uses the window stored by beginPointerDrag or setDragWindow, so the mapping stays fixed even if
// the clip scrolls or zooms during the drag.
double TimelineControlBase::xToBeatsFromDragStart(double x, bool snap) const
{
    double beats = dragViewStart_ + (x - getViewSize().left) / getWidth() * dragViewLength_;
    if (snap && snaps())
        beats = std::floor(beats / stepLength_) * stepLength_;
    return std::max(beats, 0.0);
}

// Distance from the view's left edge to the first bar line at or after it. A view starting at beat
// 6 with bars of 400 pixels gives (1 - 2/4) * 400 = 200, the place of beat 8.
double TimelineControlBase::firstBarOffset() const
{
    const double start = viewStart();
    const double rest = std::fmod(start, beatsPerBar_);
    if (start == 0.0 || rest == 0.0)
        return 0.0;
    return (1.0 - rest / beatsPerBar_) * pixelsPerBar_;
}

double TimelineControlBase::beatToX(double beats) const
{
    return getViewSize().left + barOffset_ + pixelsPerBeat_ * beats;
}

double TimelineControlBase::beatAt(const CPoint& where, bool snap) const
{
    // xToBeats counts from the clip's start, so the scrolled-off part is added in pixels first.
    // Snapping needs both the caller's request and the clip's own setting.
    return xToBeats(where.x - getViewSize().left + viewStart() * pixelsPerBeat_, snap && snaps());
}

// Scales the visible length by 1 + amount / 120: -60 halves it and 60 makes it half as long again.
// The full length is tested before the minimum, so a clip shorter than the minimum is shown whole.
void TimelineControlBase::zoomByDrag(double amount)
{
    if (!clip_ || amount == 0.0 || !std::isfinite(amount))
        return;
    const double oldLength = clip_->gridWidth;
    const double oldStart = clip_->gridXOffset;
    const double full = clip_->displayLength;
    double length = (amount / 120.0 + 1.0) * oldLength;
    if (length > full)
        length = full;
    else if (length < kMinVisibleLength)
        length = kMinVisibleLength;
    clip_->setGridWidth(length, true);
    if (length >= full) {
        clip_->setGridXOffset(0.0, true);
    } else if (anchorBeat_ > 0.0) {
        // Keeps the anchor at the same fraction of the view. With the anchor at beat 6 and a
        // window of 8 beats from 4, zooming to 4 beats gives 6 - 2 * 4 / 8 = 5, so the anchor
        // stays a quarter of the way in. The min keeps the window from running past the clip's
        // end. An anchor of 0 or the idle -1 leaves the start alone.
        const double start = anchorBeat_ - (anchorBeat_ - oldStart) * length / oldLength;
        clip_->setGridXOffset(std::min(start, clip_->displayLength - length), true);
    }
}

void TimelineControlBase::panByPixels(double pixels)
{
    if (!clip_ || !std::isfinite(pixels))
        return;
    // Positive pixels move the window later: with 800 pixels showing 8 beats, 100 pixels are one
    // beat. The min below limits the upper end only.
    const double start = visibleLength() / getWidth() * pixels + viewStart();
    clip_->setGridXOffset(std::min(start, clipLength() - visibleLength()), true);
}

// Records the press and the clip's current window. lastPoint_ starts at the press, so the first
// move measures its distance from there.
void TimelineControlBase::beginPointerDrag(const CPoint& point)
{
    downPoint_ = point;
    lastPoint_ = point;
    anchorBeat_ = beatAt(point, true);
    anchorBeatUnsnapped_ = beatAt(point, false);
    dragViewStart_ = clip_ ? clip_->gridXOffset : 0.0;
    dragViewLength_ = clip_ ? clip_->gridWidth : kDefaultVisibleLength;
}

void TimelineControlBase::resetPointerDrag()
{
    downPoint_ = CPoint(0., 0.);
    lastPoint_ = CPoint(-1., -1.);
    // A negative anchor means that none is set: zoomByDrag then keeps the start, and a horizontal
    // wheel zoom picks a new anchor.
    anchorBeat_ = -1.0;
    anchorBeatUnsnapped_ = -1.0;
    dragViewStart_ = 0.0;
    dragViewLength_ = 0.0;
}

// Draws just the cached grid. The region shading, time selection and playhead are separate calls
// that go on top of it.
void TimelineControlBase::draw(CDrawContext* context)
{
    drawBackground(context);
    setDirty(false);
}

void TimelineControlBase::drawBackground(CDrawContext* context)
{
    const CRect view = getViewSize();
    // The null test also retries on the next draw when rendering gave no bitmap, although
    // gridDirty_ has been cleared by then.
    if (gridDirty_ || !background_) {
        background_ = renderBitmapOffscreen(CPoint(view.getWidth(), view.getHeight()), 2.0,
                                            [this](CDrawContext& offscreen) { drawTimeGrid(&offscreen); });
        gridDirty_ = false;
        ++gridRenders_;
    }
    if (background_)
        context->drawBitmap(*background_, view, CPoint(), 1.f);
}

void TimelineControlBase::drawTimeGrid(CDrawContext* context)
{
    // The grid is drawn into its own bitmap, so its coordinates start at 0 and not at the view's
    // position.
    const CRect rect(0., 0., getWidth(), getHeight());
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFillColor(colours.background);
    context->drawRect(rect, kDrawFilled);
    if (pixelsPerStep_ > 0.0)
        drawGridLines(context, rect);
    drawBeatShading(context, rect);
}

void TimelineControlBase::drawGridLines(CDrawContext* context, const CRect& rect)
{
    // Moves the origin back to a bar line at or left of the edge, so the part before the first
    // visible bar gets its lines too. A first bar at 200 with bars of 400 gives -200, and the span
    // is one bar wider than the view to make up for it.
    double origin = rect.left + firstBarOffset();
    if (pixelsPerBar_ > 0.0)
        while (origin > rect.left)
            origin -= pixelsPerBar_;
    const double span = rect.getWidth() + pixelsPerBar_;
    context->setLineWidth(1.0);
    auto line = [&](double position) {
        const double x = std::floor(origin + position + 0.5);
        context->drawLine(CPoint(x, rect.top), CPoint(x, rect.bottom));
    };
    constexpr double kOnLine = 0.0001;
    // Lines run from fine to coarse, so a coarser line covers a finer one at the same place. Each
    // kind is left out once its spacing gets too small, and the fmod tests skip positions that
    // belong to the next coarser kind.
    if (snaps() && pixelsPerStep_ >= 2.0) {
        context->setFrameColor(colours.stepLine);
        for (int64_t i = 0; i * pixelsPerStep_ < span; ++i) {
            const double position = double(i) * pixelsPerStep_;
            if (std::fmod(position, pixelsPerBeat_) >= kOnLine)
                line(position);
        }
    }
    if (pixelsPerBeat_ >= 2.0) {
        context->setFrameColor(colours.beatLine);
        for (int64_t i = 0; i * pixelsPerBeat_ < span; ++i) {
            const double position = double(i) * pixelsPerBeat_;
            if (std::fmod(position, pixelsPerBar_) >= kOnLine)
                line(position);
        }
    }
    if (pixelsPerBar_ >= 1.01) {
        context->setFrameColor(colours.barLine);
        for (int64_t i = 0; i * pixelsPerBar_ < span; ++i)
            line(double(i) * pixelsPerBar_);
    }
}

void TimelineControlBase::drawBeatShading(CDrawContext* context, const CRect& rect)
{
    const double length = visibleLength();
    // The bands are one beat wide, one bar from 30 visible beats and four bars from 100, so they
    // stay readable when zoomed out.
    double unit = 1.0;
    if (clip_ && length >= 30.0)
        unit = length >= 100.0 ? beatsPerBar_ * 4.0 : beatsPerBar_;
    const double start = viewStart();
    // Starts at a multiple of two bands counted from the clip's start, so the shading scrolls with
    // the beats. A view from beat 5 with one-beat bands begins at 5 - 1 = 4.
    double position = clip_ ? std::max(0.0, start - std::fmod(start, 2.0 * unit)) : 0.0;
    context->setFillColor(colours.shade);
    for (; position <= start + length; position += 2.0 * unit) {
        const double x = pixelsPerBeat_ * position + barOffset_ + rect.left;
        CRect shade(std::round(x), rect.top, std::round(x + unit * pixelsPerBeat_), rect.bottom);
        context->drawRect(shade, kDrawFilled);
    }
}

void TimelineControlBase::drawRegionShading(CDrawContext* context)
{
    if (!clip_)
        return;
    const CRect view = getViewSize();
    const double start = viewStart();
    context->setFillColor(colours.pastRegion);
    if (clip_->regionStartBeats > 0.0 && clip_->regionStartBeats > start) {
        const double x = std::min(beatToX(clip_->regionStartBeats), view.right);
        context->drawRect(CRect(view.left, view.top, x, view.bottom), kDrawFilled);
    }
    // An end beyond the right edge shades nothing, and an end at or before the view's start shades
    // the whole view.
    if (clip_->regionEndBeats > start) {
        const double x = beatToX(clip_->regionEndBeats);
        if (x >= view.left && x < view.right)
            context->drawRect(CRect(x, view.top, view.right, view.bottom), kDrawFilled);
    } else {
        context->drawRect(view, kDrawFilled);
    }
}

void TimelineControlBase::drawTimeSelection(CDrawContext* context)
{
    if (!clip_ || !clip_time_selection::has(*clip_))
        return;
    const CRect view = getViewSize();
    const double start = clip_->timeSelection.start;
    const double end = clip_->timeSelection.end;
    const double x1 = beatToX(start);
    const double x2 = beatToX(end);
    if (x1 >= view.right || x2 < view.left)
        return;
    context->setFrameColor(CColor(255, 255, 255, 127));
    context->setLineWidth(1.0);
    context->setFillColor(clip_->timeSelectionActive ? colours.selectionFill : CColor(255, 255, 255, 15));
    if (start != end) {
        // An edge line is drawn only where that edge is itself in view, while the fill is cut to
        // the view. A selection reaching past both sides thus shows no edges.
        if (x1 >= view.left)
            context->drawLine(CPoint(x1, view.top), CPoint(x1, view.bottom));
        if (x2 < view.right)
            context->drawLine(CPoint(x2, view.top), CPoint(x2, view.bottom));
        context->drawRect(CRect(std::max(x1, view.left), view.top, std::min(x2, view.right), view.bottom),
                          kDrawFilled);
        return;
    }
    // A selection of no length is shown as a single solid line, and the context's line style is
    // put back afterwards.
    const CLineStyle previous = context->getLineStyle();
    context->setLineStyle(kLineSolid);
    context->drawLine(CPoint(x1, view.top), CPoint(x1, view.bottom));
    context->setLineStyle(previous);
}

void TimelineControlBase::drawPlayhead(CDrawContext* context)
{
    if (!controller_)
        return;
    const CRect view = getViewSize();
    const double x = beatToX(controller_->getPlayPosition());
    // Written as a negated range so that a position that is not a number is rejected as well.
    if (!(x >= view.left && x < view.right))
        return;
    context->setLineWidth(1.5);
    CColor shadow = colours.playhead;
    shadow.alpha = 24;
    context->setFrameColor(shadow);
    // A faint line just left of the playhead acts as its shadow: for x = 100.3 it is at 99 and the
    // playhead at 100.
    context->drawLine(CPoint(std::floor(x - 1.0), view.top), CPoint(std::floor(x - 1.0), view.bottom));
    context->setFrameColor(colours.playhead);
    context->drawLine(CPoint(std::floor(x + 0.5), view.top), CPoint(std::floor(x + 0.5), view.bottom));
}

namespace {

bool isPanGesture(const MouseEvent& event)
{
    return event.buttonState.isMiddle() ||
           (event.buttonState.isLeft() && event.modifiers.is({ModifierKey::Control, ModifierKey::Alt}));
}

bool isZoomGesture(const MouseEvent& event)
{
    return event.buttonState.isLeft() && event.modifiers.is({ModifierKey::Shift, ModifierKey::Alt});
}

}  // namespace

// Each press restarts the drag fields, a repeated click included, but only a first click goes on
// to the gesture.
void TimelineControlBase::onMouseDownEvent(MouseDownEvent& event)
{
    beginPointerDrag(event.mousePosition);
    event.consumed = true;
    if (event.clickCount > 1)
        return;
    if (!isPanGesture(event) && !isZoomGesture(event))
        return;
    MouseMoveEvent move = moveAtPress(event);
    // The qualified call skips derived overrides. lastPoint_ equals the press here, so the move
    // has no distance and neither pans nor zooms; it only reports the gesture as handled.
    TimelineControlBase::onMouseMoveEvent(move);
    event.consumed = move.consumed;
}

void TimelineControlBase::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (isPanGesture(event)) {
        // Last minus current makes the content follow the pointer: dragging left moves the window
        // later.
        const double delta = lastPoint_.x - event.mousePosition.x;
        if (delta != 0.0)
            panByPixels(delta);
        event.consumed = true;
    } else if (isZoomGesture(event)) {
        // Dragging left by 60 pixels gives an amount of 12 and a window 1.1 times as long, so left
        // zooms out and right zooms in.
        zoomByDrag((lastPoint_.x - event.mousePosition.x) * 0.2);
        event.consumed = true;
    }
    // An unhandled move leaves lastPoint_ alone, so the next handled one covers the whole distance
    // since then.
    if (event.consumed)
        lastPoint_ = event.mousePosition;
}

void TimelineControlBase::onMouseUpEvent(MouseUpEvent& event)
{
    resetPointerDrag();
    event.consumed = true;
}

// Horizontal movement takes precedence over vertical. A vertical turn without Shift or Control is
// left unconsumed.
void TimelineControlBase::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!clip_ || !std::isfinite(event.deltaX) || !std::isfinite(event.deltaY))
        return;
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    if (event.deltaX != 0.0) {
        if (shift) {
            // The anchor is kept across successive horizontal zoom events until a drag resets it,
            // whereas the vertical zoom below takes a new one from the pointer each time.
            if (anchorBeat_ < 0.0)
                anchorBeat_ = beatAt(event.mousePosition, true);
            zoomByDrag(event.deltaX);
        } else {
            const bool inverted = (event.flags & MouseWheelEvent::DirectionInvertedFromDevice) != 0;
            panByPixels(event.deltaX * (inverted ? 16.0 : -16.0));
        }
        event.consumed = true;
        return;
    }
    if (event.deltaY == 0.0 || !(shift || event.modifiers.has(ModifierKey::Control)))
        return;
    if (shift) {
        panByPixels(event.deltaY * 24.0);
    } else {
        anchorBeat_ = beatAt(event.mousePosition, true);
        // One unit of deltaY gives an amount of -8 and shortens the window to 112/120 of its
        // length.
        zoomByDrag(-8.0 * event.deltaY);
    }
    event.consumed = true;
}

void TimelineControlBase::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown || !controller_ || !clip_ ||
        !event.modifiers.is(ModifierKey::Control) ||
        !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        return;
    const char32_t key = event.character;
    // Keys 1 to 3 send grid commands 0 to 2 and are left unconsumed while the clip does not snap.
    // Keys 4 and 5 send commands 3 and 4 either way.
    if (key >= U'1' && key <= U'3') {
        if (!clip_->snapEnabled)
            return;
        controller_->gridCommand(int32_t(key - U'1'));
    } else if (key == U'4' || key == U'5') {
        controller_->gridCommand(int32_t(key - U'1'));
    } else if (key == U'p' || key == U'P') {
        controller_->setRegionToSelection();
    } else {
        return;
    }
    event.consumed = true;
}
