/*
 * Draws a compressor's meter and, in multiband mode, edits the band parameters with the mouse. The
 * helpers that turn levels and parameters into rows and zones serve both hit testing and drawing,
 * so what is drawn is what can be grabbed. An edit keeps its parameter and value in editParam_ and
 * editValue_ while valueChanged runs between beginEdit and endEdit. A press records the start
 * values, moves are computed from them, and the release closes the edit. Hover and modulation
 * drops use the same hit test; single-band mode shows a plain gradient bar of the control's value.
 */
#include "source/GUI/FX/CompMeter.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The first index of the group a parameter belongs to (gains, thresholds, ratios, below ratios),
// or -1.
int32_t compGroupOf(int32_t param)
{
    // Each group is three consecutive indices in band order, so a parameter minus the returned
    // base is its band.
    for (const int32_t base : {VellComp::kParamGain0, VellComp::kParamThreshUD0, VellComp::kParamRatio0,
                               VellComp::kParamRatioBelow0})
        if (param >= base && param < base + 3)
            return base;
    return -1;
}

bool compIsResetGesture(const CButtonState& buttons)
{
    return default_value_gesture::controlClickResets() ? buttons.getModifierState() == kControl
                                                       : buttons.isDoubleClick();
}

float compFinite(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

// The tag given here is kept apart because updateHover overwrites the control's tag with the
// hovered parameter and needs this one back afterwards.
CompMeter::CompMeter(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), ownTag_(tag)
{}

CompMeter::~CompMeter()
{
    // The target is reference counted and can outlive the view, so it must let go of the view
    // here.
    if (target_)
        target_->detach();
}

double CompMeter::xOfDb(double db) const
{
    const CRect& r = getViewSize();
    // The scale spans 80 dB: -80 gives 0, -40 gives 0.5 and 0 dB gives 1. Plus infinity goes to
    // the right end; minus infinity and NaN go to the left.
    const double position = std::isfinite(db) ? std::clamp(db * 0.0125 + 1., 0., 1.) : (db > 0. ? 1. : 0.);
    return r.left + position * r.getWidth();
}

double CompMeter::rowTop(int32_t band) const
{
    const CRect& r = getViewSize();
    // Band 0 is the bottom row: in a view 90 high the bands 0, 1 and 2 start 60, 30 and 0 below
    // the top.
    return r.top + (2 - band) * r.getHeight() / 3.;
}

CompMeter::Zone CompMeter::belowZone(int32_t band) const
{
    const CRect& r = getViewSize();
    const double top = rowTop(band);
    // The deadband opens a gap of 3 to 24 dB under the threshold. With a threshold of -20 dB and a
    // deadband of 0.5 it is 13.5 dB, so the zone ends at -33.5 dB.
    const double lower =
        thresholds[size_t(band)] - (21. * params[size_t(VellComp::kParamDeadband0 + band)] + 3.);
    return {CRect(r.left, top + 1., xOfDb(lower), top + r.getHeight() / 3. - 1.)};
}

CompMeter::Zone CompMeter::aboveZone(int32_t band) const
{
    const CRect& r = getViewSize();
    const double top = rowTop(band);
    return {CRect(xOfDb(thresholds[size_t(band)]), top + 1., r.right, top + r.getHeight() / 3. - 1.)};
}

int32_t CompMeter::hitTestParam(const CPoint& where, bool group) const
{
    for (int32_t band = 0; band < 3; ++band) {
        if (belowZone(band).contains(where))
            return VellComp::kParamRatioBelow0 + (group ? 0 : band);
        if (aboveZone(band).contains(where))
            return VellComp::kParamRatio0 + (group ? 0 : band);
    }
    const CRect& r = getViewSize();
    // Outside the zones, which includes the deadband gap, the row's threshold is meant. Rows count
    // from the top and bands from the bottom, hence 2 - row; the clamp keeps a point outside the
    // view on the nearest row.
    const int32_t row = std::clamp(int32_t(std::floor(3. * (where.y - r.top) / r.getHeight())), 0, 2);
    return VellComp::kParamThreshUD0 + (group ? 0 : 2 - row);
}

void CompMeter::updateHover(const CPoint* where)
{
    const int32_t hovered = where ? hitTestParam(*where, false) : -1;
    if (hovered == hoveredParam_)
        return;
    hoveredParam_ = hovered;
    // The tag must name the hovered parameter before the listener is asked for its text, since the
    // listener gets nothing but this control.
    setTag(hovered >= 0 ? hovered : ownTag_);
    invalid();
    if (auto* listener = getVellListener())
        listener->getHoverText(this);
}

void CompMeter::onMouseEnterEvent(MouseEnterEvent& event)
{
    updateHover(&event.mousePosition);
}

void CompMeter::onMouseExitEvent(MouseExitEvent& event)
{
    updateHover(nullptr);
}

// --- The mouse -----------------------------------------------------------------------------------

CMouseEventResult CompMeter::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    if (!multiband)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    editParam_ = hitTestParam(where, false);
    if (compIsResetGesture(buttons)) {
        const auto& specs = fxCompParamSpecs();
        beginEdit();
        editValue_ =
            size_t(editParam_) < specs.size() ? float(specs[size_t(editParam_)].defaultNormalized) : 0.f;
        valueChanged();
        endEdit();
        // The edit is complete within the press; -1 keeps a later release from ending it a second
        // time.
        editParam_ = -1;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (buttons.getModifierState() == (kAlt | kShift) && editParam_ >= VellComp::kParamRatio0 &&
        editParam_ < VellComp::kParamRatioBelow0 + 3) {
        // The range test and the modulo need the below-ratio group to follow the ratio group at a
        // distance divisible by three; otherwise the band comes out wrong.
        const int32_t band = (editParam_ - VellComp::kParamRatio0) % 3;
        editParam_ = belowZone(band).contains(where) ? VellComp::kParamBypassUp1 + band
                                                     : VellComp::kParamBypassDown1 + band;
        editValue_ = 1.f - params[size_t(editParam_)];
        beginEdit();
        valueChanged();
        endEdit();
        editParam_ = -1;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    editValue_ = params[size_t(editParam_)];
    groupBase_ = hitTestParam(where, true);
    const int32_t base = compGroupOf(editParam_);
    // All three values are recorded, not just the pressed one, because Alt is read anew on each
    // move and can turn the drag into a group drag at any time.
    for (int32_t i = 0; i < 3; ++i)
        startValues_[size_t(i)] = base >= 0 ? params[size_t(base + i)] : editValue_;
    press_ = where;
    beginEdit();
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    return onMouseMoved(where, buttons);
}

CMouseEventResult CompMeter::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton()) {
        updateHover(&where);
        return kMouseEventHandled;
    }
    const int32_t modifiers = buttons.getModifierState();
    if (!multiband || modifiers == kApple || buttons.isRightButton() || editParam_ < 0)
        return kMouseEventHandled;
    // Up and right both raise the value: 55 pixels add 0.25, or 0.125 with Shift. The distance
    // counts from the press, so a change of Shift rescales all of it.
    const double scale = (modifiers & kShift) ? 1. / 440. : 1. / 220.;
    const auto d = float(((press_.y - where.y) + (where.x - press_.x)) * scale);
    const int32_t base = compGroupOf(editParam_);
    const int32_t band = base >= 0 ? editParam_ - base : 0;
    // The edited parameter is switched to each band in turn for valueChanged, then restored so the
    // release and later moves still refer to the pressed one. Each band clamps by itself: starts
    // of 0.2, 0.5 and 0.9 with d = 0.25 give 0.45, 0.75 and 1, and dragging back recovers the old
    // spacing because the starts are untouched.
    if (modifiers == kAlt && base >= 0) {
        const int32_t param = editParam_;
        const float value = editValue_;
        for (int32_t i = 0; i < 3; ++i) {
            editParam_ = base + i;
            editValue_ = std::clamp(startValues_[size_t(i)] + d, 0.f, 1.f);
            params[size_t(editParam_)] = editValue_;
            valueChanged();
        }
        editParam_ = param;
        editValue_ = value;
        return kMouseEventHandled;
    }
    if (params[size_t(VellComp::kParamBypassUp1 + band)] >= 0.5f)
        return kMouseEventHandled;
    editValue_ = std::clamp(startValues_[size_t(band)] + d, 0.f, 1.f);
    valueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CompMeter::onMouseUp(CPoint&, const CButtonState&)
{
    // Only a drag is still open here; resets and switch toggles ended their edit on the press.
    if (editParam_ >= 0)
        endEdit();
    editParam_ = groupBase_ = -1;
    return kMouseEventHandled;
}

// --- Modulation-source drops ---------------------------------------------------------------------

SharedPointer<IDropTarget> CompMeter::getDropTarget()
{
    if (!target_)
        target_ = makeOwned<ViewDropTarget<CompMeter>>(this);
    return target_;
}

DragOperation CompMeter::dragEnter(DragEventData data)
{
    // Whether the drag is acceptable is decided once on entry; dragMove only follows the position
    // and returns this answer.
    dropOperation_ =
        multiband && getDraggedModSource(data.drag) != -1 ? DragOperation::Copy : DragOperation::None;
    return dragMove(data);
}

DragOperation CompMeter::dragMove(DragEventData data)
{
    if (dropOperation_ != DragOperation::None) {
        const int32_t param = hitTestParam(data.pos, false);
        if (param != dropParam_) {
            dropParam_ = param;
            invalid();
        }
    }
    return dropOperation_;
}

void CompMeter::dragLeave(DragEventData)
{
    dropParam_ = -1;
    dropOperation_ = DragOperation::None;
    invalid();
}

bool CompMeter::drop(DragEventData data)
{
    bool taken = false;
    if (dropOperation_ != DragOperation::None)
        if (auto* listener = getVellListener())
            taken = listener->onDrop(this, data);
    // Cleared after the listener's call, so the target parameter is still set while the drop is
    // handled.
    dropParam_ = -1;
    dropOperation_ = DragOperation::None;
    invalid();
    return taken;
}

// --- Drawing -------------------------------------------------------------------------------------

void CompMeter::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    if (multiband)
        drawMultiband(context);
    else
        drawSingleBand(context);
    setDirty(false);
}

void CompMeter::drawMultiband(CDrawContext* context)
{
    const CRect r = getViewSize();
    const double rowHeight = r.getHeight() / 3.;
    context->setLineWidth(0.5);
    context->setLineStyle(kLineSolid);
    const CColor black = uiColour("kMyBlackCColor");
    const CColor grey(127, 127, 127, 255);
    // The colour is chosen before the count goes down, so a clipFlash of 3 gives three red draws;
    // the flash lasts a number of redraws, not a time.
    const CColor barColour = uiColour(clipFlash > 0 ? "kMyRedCColor" : "CyanzColor");
    if (clipFlash > 0)
        --clipFlash;
    // About minus the overall ratio: 0 gives 0, 0.5 gives -0.499999 and 1 gives -0.99999. The
    // lines above the threshold therefore lean left towards the bottom, more so at higher ratios.
    const double e = std::clamp(1. - params[VellComp::kParamRatio] + 0.000001, 0.00001, 1.) - 1.;

    // A zone, filled or (switched off) outlined, with its hatch lines from one end.
    const auto drawZone = [&](const Zone& zone, bool off, const char* fill, double slant, bool fromRight) {
        context->setFrameColor(off ? grey : black);
        if (off) {
            context->drawRect(zone.rect, kDrawStroked);
        } else {
            context->setFillColor(uiColour(fill));
            context->drawRect(zone.rect, kDrawFilled);
        }
        const double width = std::max(zone.rect.getWidth(), 0.);
        // Lines stand one row height apart: a zone 100 wide with rows of 30 gets 4, at 0, 30, 60
        // and 90. An empty zone still gets one line.
        const int32_t lines = int32_t(width / rowHeight) + 1;
        for (int32_t n = 0; n < lines; ++n) {
            const double x = fromRight ? zone.rect.right - n * rowHeight : zone.rect.left + n * rowHeight;
            context->drawLine(CPoint(x, zone.rect.top), CPoint(x + slant * rowHeight, zone.rect.bottom));
        }
    };
    for (int32_t band = 0; band < 3; ++band) {
        const auto i = size_t(band);
        const bool upOff = params[size_t(VellComp::kParamBypassUp1 + band)] >= 0.5f;
        // The band value is bipolar: 0.5 gives upright lines, and 0 and 1 lean them opposite ways,
        // scaled by the overall below ratio. A band at 0.75 with an overall 0.5 gives a slant of
        // 0.25.
        const double below = upOff ? 0.
                                   : (2. * params[size_t(VellComp::kParamRatioBelow0 + band)] - 1.) *
                                         params[VellComp::kParamRatioBelow];
        drawZone(belowZone(band), upOff, "BrownzColor", compFinite(float(below), 0.f), false);
        const bool downOff = params[size_t(VellComp::kParamBypassDown1 + band)] >= 0.5f;
        const double above = downOff ? 0. : e * params[size_t(VellComp::kParamRatio0 + band)];
        drawZone(aboveZone(band), downOff, "GreenzColor", compFinite(float(above), 0.f), true);

        const double top = rowTop(band);
        const double bar = xOfDb(compFinite(barLevels[i], kSilentDb));
        if (bar > r.left) {
            context->setFillColor(barColour);
            context->drawRect(CRect(r.left, top + 3., bar, top + rowHeight - 3.), kDrawFilled);
        }
        // Drawn after the bar, so the two-pixel marker stays visible on top of it.
        const double marker = xOfDb(compFinite(markerLevels[i], kSilentDb));
        context->setFillColor(uiColour("OrangzColor"));
        context->drawRect(CRect(marker - 1., top + 3., marker + 1., top + rowHeight - 3.), kDrawFilled);
    }
    if (dropParam_ >= 0) {
        const int32_t base = compGroupOf(dropParam_);
        const int32_t band = base >= 0 ? dropParam_ - base : 0;
        const double top = rowTop(band);
        // The drop frame uses fixed parts of the row, so it shows even where the real zone is very
        // narrow. In a view 300 wide the ratio takes 225 to 300, the below ratio 0 to 75 and the
        // threshold 100 to 200.
        CRect region(r.right - r.getWidth() / 4., top + 1., r.right, top + rowHeight - 1.);
        if (base == VellComp::kParamRatioBelow0)
            region.left = r.left, region.right = r.left + r.getWidth() / 4.;
        else if (base == VellComp::kParamThreshUD0)
            region.left = r.left + r.getWidth() / 3., region.right = r.left + 2. * r.getWidth() / 3.;
        context->setFrameColor(uiColour("ModulatorCColor"));
        context->drawRect(region, kDrawStroked);
    }
}

void CompMeter::drawSingleBand(CDrawContext* context)
{
    const CRect r = getViewSize();
    const float v = std::clamp(compFinite(getValue(), getMin()), getMin(), getMax());
    // Remembered before the count goes down, because both gradient colours are picked afterwards.
    const bool clipped = clipFlash > 0;
    if (clipped)
        --clipFlash;
    auto path = context->createGraphicsPath();
    path->addRect(CRect(r.left, r.top, r.left + v * r.getWidth(), r.bottom));
    auto gradient = CGradient::create(0., 1., uiColour(clipped ? "kMyRedCColor" : "VecMeterGRColorA"),
                                      uiColour(clipped ? "YellowHilight" : "VecMeterGRColorB"));
    const double middle = r.left + r.getWidth() / 2.;
    // The gradient runs over the view's full height, so the bar's length does not change its
    // colours.
    context->fillLinearGradient(*path, *gradient, CPoint(middle, r.bottom), CPoint(middle, r.top));
}
