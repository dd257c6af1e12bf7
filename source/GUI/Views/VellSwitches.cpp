/*
 * Implements the editor's switches over the toolkit's, each joined to the control mixin. In the
 * one-shot rocker, the grid and the text switch a press opens an edit and goes straight on to
 * onMouseMoved, which does nothing unless an edit is open; release closes it. The grid and text
 * switches report each change while dragging, the one-shot rocker only on release. The plain
 * rocker can also be moved by the wheel, and then a timer returns it to the middle and closes the
 * edit.
 */
#include "source/GUI/Views/VellSwitches.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// --- Radio button --------------------------------------------------------------------------------

VellRadioButton::VellRadioButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : COnOffButton(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

bool VellRadioButton::isSelected() const
{
    // Compared with a tolerance, because float values that mean the same setting need not be bit
    // for bit equal.
    return std::fabs(getValue() - clickValue_) < kTolerance;
}

void VellRadioButton::draw(CDrawContext* context)
{
    // The bitmap holds two pictures, unselected above selected: one 40 pixels high is drawn from 0
    // or from 20.
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize(), CPoint(0., isSelected() ? bitmap->getHeight() * 0.5 : 0.));
    setDirty(false);
}

void VellRadioButton::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        COnOffButton::onMouseDownEvent(event);
}

CMouseEventResult VellRadioButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const bool selected = isSelected();
    // A toggle value of -1 means a selected button cannot be pressed off; the press is left
    // unhandled and no edit is opened.
    if (selected && toggleValue_ == -1.f)
        return kMouseEventNotHandled;
    beginEdit();
    setValue(selected ? toggleValue_ : clickValue_);
    valueChanged();
    endEdit();
    invalid();
    // The edit is already closed, so no move or release is needed.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- Film-strip switches -------------------------------------------------------------------------

VellVerticalSwitch::VellVerticalSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CVerticalSwitch(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void VellVerticalSwitch::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CVerticalSwitch::onMouseDownEvent(event);
}

CMouseEventResult VellVerticalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // The tooltip is asked for before the toolkit handles the press and may change the value.
    if (buttons.isLeftButton())
        if (auto* listener = getVellListener())
            listener->showTooltip(this);
    return CVerticalSwitch::onMouseDown(where, buttons);
}

VellHorizontalSwitch::VellHorizontalSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CHorizontalSwitch(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void VellHorizontalSwitch::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CHorizontalSwitch::onMouseDownEvent(event);
}

// --- Rocker --------------------------------------------------------------------------------------

VellRockerSwitch::VellRockerSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CRockerSwitch(size, subControllerOf(listener), tag, nullptr, kHorizontal),
      VellControlBase(this, listener)
{
    setViewFlag(kViewFlagNoDefaultReset, true);
}

VellRockerSwitch::~VellRockerSwitch()
{
    // The timer's callback holds a bare pointer to this object, so it must not fire after
    // destruction.
    if (returnTimer_)
        returnTimer_->stop();
}

void VellRockerSwitch::setValue(float value)
{
    // Marks the control dirty only on a real change; the wheel handler relies on this to decide
    // whether to report.
    const float before = getValue();
    CRockerSwitch::setValue(std::clamp(value, getMin(), getMax()));
    if (getValue() != before)
        setDirty();
}

void VellRockerSwitch::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (getWheelInc() == 0.f || event.deltaY == 0.)
        return;
    // Only the direction counts, not the distance: upward travel selects the minimum, downward the
    // maximum.
    setValue(event.deltaY > 0. ? getMin() : getMax());
    if (isDirty()) {
        invalid();
        // Repeated wheel events share one edit, which springBack closes.
        if (!isEditing())
            beginEdit();
        valueChanged();
    }
    // Each wheel event restarts the countdown, so the rocker returns only after the wheel has been
    // quiet for kWheelReturnMs.
    if (auto* runLoop = getRunLoop()) {
        if (returnTimer_) {
            returnTimer_->stop();
            returnTimer_->setFireTime(kWheelReturnMs);
            returnTimer_->start();
        } else {
            returnTimer_ = makeOwned<CVSTGUITimer>(
                runLoop, [this](CVSTGUITimer*) { springBack(); }, kWheelReturnMs);
        }
    }
    event.consumed = true;
}

void VellRockerSwitch::springBack()
{
    // Stopped first, so that one countdown gives one return.
    if (returnTimer_)
        returnTimer_->stop();
    const float before = getValue();
    // The rest position is the middle of the range, 0 for -1 to 1. The change is reported while
    // the edit is still open; the edit is closed even if the value was already there.
    setValue((getMin() + getMax()) / 2.f);
    if (getValue() != before) {
        valueChanged();
        invalid();
    }
    if (isEditing())
        endEdit();
}

bool VellRockerSwitch::removed(CView* parent)
{
    // A wheel edit still open ends with the rocker at rest.
    if (returnTimer_ && returnTimer_->isRunning())
        springBack();
    return CRockerSwitch::removed(parent);
}

// --- One-shot rocker -----------------------------------------------------------------------------

COneShotRockerSwitch::COneShotRockerSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRockerSwitch(size, listener, tag)
{
    setAllowPopText(false);
}

CMouseEventResult COneShotRockerSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotImplemented;
    // Kept for a cancel, and for showing the old state while the pointer is outside the view.
    pressValue_ = getValue();
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult COneShotRockerSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventHandled;
    const CRect r = getViewSize();
    // Outside the view the value falls back to the one at the press. Inside, the half under the
    // pointer decides, and the middle line itself belongs to the minimum: with top 10 and height
    // 40, y = 30 gives the minimum and y = 31 the maximum.
    float value = pressValue_;
    if (isVertical()) {
        const CCoord middle = r.top + r.getHeight() / 2.;
        if (where.x >= r.left && where.x <= r.right) {
            if (where.y >= r.top && where.y <= middle)
                value = getMin();
            else if (where.y >= middle && where.y <= r.bottom)
                value = getMax();
        }
    } else {
        const CCoord middle = r.left + r.getWidth() / 2.;
        if (where.y >= r.top && where.y <= r.bottom) {
            if (where.x >= r.left && where.x <= middle)
                value = getMin();
            else if (where.x >= middle && where.x <= r.right)
                value = getMax();
        }
    }
    // Only the picture follows the drag; nothing is reported before the release.
    if (value != getValue()) {
        setValue(value);
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult COneShotRockerSwitch::onMouseUp(CPoint&, const CButtonState&)
{
    if (!isEditing())
        return kMouseEventHandled;
    // The listener gets the chosen end first and then the centre, both inside the edit. With a
    // range of 0 to 2, a press on the minimum side sends 0 and then 1. Released outside after
    // starting at rest, only the centre is sent.
    if (getValue() == getMin() || getValue() == getMax())
        valueChanged();
    setValue(getMin() + (getMax() - getMin()) / 2.f);
    valueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult COneShotRockerSwitch::onMouseCancel()
{
    if (isEditing()) {
        // No valueChanged is needed, since the drag has reported nothing yet.
        setValue(pressValue_);
        invalid();
        endEdit();
    }
    return kMouseEventHandled;
}

// --- Grid switch ---------------------------------------------------------------------------------

GridSwitch::GridSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CHorizontalSwitch(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void GridSwitch::setGridSize(const CPoint& size)
{
    // Whole cells, at least one each way, and not more than a view could ever show.
    const auto whole = [](CCoord n) { return std::isfinite(n) ? std::clamp(std::floor(n), 1., 4096.) : 1.; };
    // Both counts are at least 1, which the divisions in draw depend on: 2.7 becomes 2, and 0 or
    // NaN becomes 1.
    gridSize_ = CPoint(whole(size.x), whole(size.y));
    invalid();
}

int32_t GridSwitch::cellAt(const CPoint& where) const
{
    const CRect r = getViewSize();
    const auto columns = static_cast<int32_t>(gridSize_.x);
    const auto rows = static_cast<int32_t>(gridSize_.y);
    if (r.getWidth() <= 0. || r.getHeight() <= 0.)
        return 0;
    // Cells are numbered row by row. In an 80 by 40 view with 4 columns and 2 rows, the point (50,
    // 25) from the corner is row 1, column 2, so cell 6. A point outside the view can give a
    // number outside the grid; onMouseMoved clamps it.
    const auto row = static_cast<int32_t>((where.y - r.top) * rows / r.getHeight());
    const auto column = static_cast<int32_t>((where.x - r.left) * columns / r.getWidth());
    return row * columns + column;
}

void GridSwitch::draw(CDrawContext* context)
{
    auto* bitmap = getDrawBackground();
    const CRect r = getViewSize();
    const auto columns = static_cast<int32_t>(gridSize_.x);
    const auto rows = static_cast<int32_t>(gridSize_.y);
    if (bitmap && std::isfinite(getMin()) && std::isfinite(getMax())) {
        const CCoord cellWidth = r.getWidth() / columns;
        const CCoord cellHeight = r.getHeight() / rows;
        // Only the cells the grid holds are drawn, whatever the range.
        const int32_t first = std::max(static_cast<int32_t>(std::ceil(getMin())), 0);
        // The cap at 1.e6 keeps a huge maximum within what the conversion to an integer can hold.
        const int32_t last =
            std::min(static_cast<int32_t>(std::floor(std::min(getMax(), 1.e6f))), columns * rows - 1);
        const float value = getValue();
        // A value that is not finite becomes -1, which matches no cell, so none is drawn as
        // selected.
        const int32_t selected = std::isfinite(value) ? static_cast<int32_t>(value) : -1;
        for (int32_t i = first; i <= last; ++i) {
            const int32_t row = i / columns;
            const int32_t column = i % columns;
            const CPoint at(column * cellWidth, row * cellHeight);
            const CRect cell(CPoint(r.left + at.x, r.top + at.y), CPoint(cellWidth, cellHeight));
            // The bitmap holds the whole grid twice, the selected look one view height below the
            // plain one. Cell 6 of a 4 by 2 grid in an 80 by 40 view is taken from (40, 20), or
            // from (40, 60) when selected.
            bitmap->draw(context, cell, CPoint(at.x, at.y + (i == selected ? r.getHeight() : 0.)));
        }
    }
    setDirty(false);
}

CMouseEventResult GridSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotImplemented;
    beginEdit();
    pressValue_ = getValue();
    return onMouseMoved(where, buttons);
}

CMouseEventResult GridSwitch::onMouseMoved(CPoint& where, const CButtonState&)
{
    if (!isEditing())
        return kMouseEventHandled;
    const int32_t cells = static_cast<int32_t>(gridSize_.x * gridSize_.y);
    const float before = getValue();
    // The cell becomes a position from 0 to 1 and is then scaled to the range: cell 6 of 8 is 6/7,
    // which is 6 in a range of 0 to 7. A single cell has to avoid the division by zero.
    const float at = cells > 1 ? static_cast<float>(cellAt(where)) / static_cast<float>(cells - 1) : 0.f;
    setValueNormalized(std::clamp(at, 0.f, 1.f));
    if (getValue() != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult GridSwitch::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

CMouseEventResult GridSwitch::onMouseCancel()
{
    if (isEditing()) {
        const float before = getValue();
        setValue(pressValue_);
        if (getValue() != before) {
            // Moves have already been reported, so going back to the old value has to be reported
            // too.
            valueChanged();
            invalid();
        }
        endEdit();
    }
    return kMouseEventHandled;
}

void GridSwitch::looseFocus()
{
    // Losing the focus ends the edit but keeps the value reached, unlike a cancel.
    if (isEditing())
        endEdit();
}

// --- Text switch ---------------------------------------------------------------------------------

TextVerticalSwitch::TextVerticalSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellVerticalSwitch(size, listener, tag)
{
    setViewFlag(kViewFlagAllowPopText, false);
}

int32_t TextVerticalSwitch::rowCount() const
{
    // Both ends count, so a range of 0 to 3 has 4 rows. The lower limit gives draw and rowAt at
    // least one row to work with.
    const double rows = std::floor(static_cast<double>(getMax()) - getMin()) + 1.;
    return static_cast<int32_t>(std::clamp(rows, 1., 65536.));
}

int32_t TextVerticalSwitch::rowAt(const CPoint& where) const
{
    const CRect& view = getViewSize();
    const int32_t rows = rowCount();
    const double t = view.getHeight() > 0. ? std::clamp((where.y - view.top) / view.getHeight(), 0., 1.) : 0.;
    // The bottom edge gives t = 1 and would be one row too far, hence the minimum. With 4 rows in
    // 100 pixels, 60 gives row 2, and 100 gives 4, cut to 3.
    return std::min(static_cast<int32_t>(std::floor(t * rows)), rows - 1);
}

void TextVerticalSwitch::draw(CDrawContext* context)
{
    const CRect& view = getViewSize();
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, view);
    // Rows are drawn a whole number of pixels high: 4 rows in 102 pixels are 25 each.
    const CCoord rowHeight = std::floor(view.getHeight() / rowCount());
    const CCoord top = view.top + rowHeight * value;
    // The selector's colours come from the listener, so without one only the bitmap is drawn.
    if (auto* listener = getVellListener()) {
        context->setLineWidth(1.);
        context->setDrawMode(kAntiAliasing | kNonIntegralMode);
        context->setFillColor(listener->getUIColor("TransFillColor"));
        context->setFrameColor(listener->getUIColor("NewWTEditorBluePixSelector"));
        context->drawRect(CRect(view.left, top, view.right, top + rowHeight), kDrawFilledAndStroked);
    }
    setDirty(false);
}

CMouseEventResult TextVerticalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    // This press sends the control without opening an edit or changing the value.
    if (buttons.getModifierState() == (kControl | kAlt)) {
        sendAsKind(3);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Starting from the current row means that a press on it reports nothing.
    lastRow_ = static_cast<int32_t>(value);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult TextVerticalSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventHandled;
    // Points above or below the view give the first or last row, so a drag may leave the view.
    // Moves within one row are not reported again.
    const int32_t row = rowAt(where);
    if (row != lastRow_) {
        lastRow_ = row;
        value = std::clamp(static_cast<float>(row), getMin(), getMax());
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult TextVerticalSwitch::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}
