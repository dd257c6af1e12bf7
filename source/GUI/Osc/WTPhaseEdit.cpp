/*
 * Draws and edits a column of start phases kept as integers, with kPhaseUnit as one whole cycle. A
 * left press opens an edit and is replayed as a move, so clicking and dragging share one path: the
 * move picks the row from y, phaseAt turns x into a phase, and the listener is told. Painting maps
 * the same phases back to x.
 */
#include "source/GUI/Osc/WTPhaseEdit.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/GUI/Osc/UnisonOverview.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

WTPhaseEdit::WTPhaseEdit(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag)
{}

void WTPhaseEdit::draw(CDrawContext* context)
{
    CView::draw(context);
    const CRect r = getViewSize();
    const auto w = float(r.right - r.left - 2.);
    const float m = voiceCount > 0 ? float(r.bottom - r.top) / float(voiceCount) : 0.f;
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFrameColor(rulerColor);
    context->setLineWidth(1.4);
    const int32_t divisions = altHeld ? voiceCount : 4;
    for (int32_t k = 1; k < divisions; ++k) {
        const double x = r.left + 1. + k * double(w) / divisions;
        context->setLineStyle(kLineOnOffDash);
        context->drawLine(CPoint(x, r.top + 0.5), CPoint(x, r.bottom - 1.));
        context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
        context->setLineWidth(1.);
        for (int32_t i = 1; i < voiceCount; ++i)
            context->drawLine(CPoint(x - 3.5, r.top + i * m), CPoint(x + 3.5, r.top + i * m));
        context->setLineWidth(1.4);
    }
    // The two public fields can disagree in length, so a row without a stored phase is not drawn.
    const auto rows = std::min<size_t>(size_t(std::max(voiceCount, 0)), startPhases.size());
    for (size_t i = 0; i < rows; ++i) {
        context->setFrameColor(UnisonOverview::isMiddleVoice(int32_t(i), voiceCount) ? centerColor
                                                                                     : sideColor);
        const double p = double(startPhases[i]) / double(kPhaseUnit);
        const double x = r.left + p * w;
        context->drawRect(CRect(x, r.top + i * m + 0.5, x + 2., r.top + (i + 1) * m - 1.), kDrawStroked);
    }
    setDirty(false);
}

int64_t WTPhaseEdit::phaseAt(double x, const Modifiers& modifiers) const
{
    const CRect r = getViewSize();
    const double inner = r.right - r.left - 2.;
    const bool shiftAlone = modifiers.has(ModifierKey::Shift) && !modifiers.has(ModifierKey::Alt) &&
                            !modifiers.has(ModifierKey::Control);
    const bool alt = modifiers.has(ModifierKey::Alt);
    double value;
    if (shiftAlone || alt) {
        const auto steps = float(shiftAlone ? 4 : voiceCount);
        const auto f = float((x - r.left) / inner);
        const float u = std::round(f * steps);
        // The last snap stays one step below the full cycle, which would be phase 0 again: with 4
        // steps, 0.9 of the width rounds to step 4 and is held at 0.75.
        const float v = std::min(u * (1.f / steps), (steps - 1.f) * (1.f / steps));
        value = double(v * float(kPhaseUnit));
    } else {
        value = double(kPhaseUnit) / inner * (x - r.left);
    }
    // Written negated so that a not-a-number, as from a zero inner width, also gives 0 and never
    // reaches the integer cast.
    if (!(value > 0.))
        return 0;
    if (value >= double(kPhaseUnit - 1))
        return kPhaseUnit - 1;
    return int64_t(value);
}

void WTPhaseEdit::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    if (event.clickCount != 1 || !event.buttonState.isLeft() || startPhases.empty())
        return;
    // The edit has to be open first, because the move handler changes no phase outside one.
    beginEdit();
    MouseMoveEvent move;
    move.mousePosition = event.mousePosition;
    move.modifiers = event.modifiers;
    move.buttonState = event.buttonState;
    onMouseMoveEvent(move);
}

void WTPhaseEdit::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = true;
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    // Followed without an open edit too, since the number of dividers drawn depends on it.
    if (alt != altHeld) {
        altHeld = alt;
        invalid();
    }
    const CRect r = getViewSize();
    if (!isEditing() || voiceCount < 1 || startPhases.empty() || !(r.getHeight() > 0.))
        return;
    const double rowAt = voiceCount * (event.mousePosition.y - r.top) / (r.bottom - r.top);
    const int32_t lastRow = std::min(voiceCount, int32_t(startPhases.size())) - 1;
    // Four voices over 80 pixels put a pointer 50 pixels down at 2.5, hence row 2; above or below
    // the view it stays on the first or last row.
    const auto row = int32_t(std::clamp(std::trunc(rowAt), 0., double(lastRow)));
    startPhases[size_t(row)] = phaseAt(event.mousePosition.x, event.modifiers);
    // The control's own value is not set, so a listener finds the change in startPhases.
    valueChanged();
    invalid();
}

void WTPhaseEdit::onMouseUpEvent(MouseUpEvent& event)
{
    event.consumed = true;
    if (isEditing())
        endEdit();
}
