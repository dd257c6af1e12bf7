/*
 * Shows one cycle as a filled curve and lets the mouse paint it. setTableData picks or blends
 * frames and hands them to setFrame, which fills the array that the curve, the hover box and the
 * brushes work on. While the left button is held, each mouse move calls drawAt, which turns a grid
 * cell or the span since the last point into a range of samples and rewrites it. With isTiny set,
 * painting and hovering are off and a left click just sets the value to 1.
 */
#include "source/GUI/Osc/WTDisplay2D.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace vgui;

namespace {

constexpr int32_t kLastSample = WTDisplay::kFrameSize - 1;

float displayableSample(float v)
{
    // clamp would let NaN through, so finiteness is tested first; infinities become 0, not the
    // limits.
    return std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;
}

}  // namespace

WTDisplay2D::WTDisplay2D(const CRect& size, IVellControlListener* listener, int32_t tag)
    : WTDisplay(size, listener, tag)
{
    // Colours are looked up once here, and the drawing methods use these stored copies.
    gridColour_ = uiColour("WVF_FreqPlotLinesColor");
    hoverColour_ = uiColour("WaveformMouseOverFill");
    randomBandColour_ = uiColour("WVF_PhaseRandomFillColor");
    lineColour_ = uiColour("_2DWaveLine");
    gradientBottom_ = uiColour("_2DWaveGradientBottom");
    gradientTop_ = uiColour("_2DWaveGradientTop");
    markerColour_ = uiColour("YellowHilight");
}

void WTDisplay2D::setFrame(const float* samples)
{
    bool changed = false;
    for (size_t i = 0; i < frame.size(); ++i) {
        const float v = displayableSample(samples[i]);
        // Compares the cleaned value, as a raw NaN would count as a change every time.
        changed = changed || v != frame[i];
        frame[i] = v;
    }
    if (brush == 11)
        referenceFrame = frame;
    if (changed)
        invalid();
}

void WTDisplay2D::setTableData(std::span<const float> table, const FrameFlags&)
{
    const auto available = int32_t(std::min<size_t>(table.size() / kFrameSize, kMaxFrames));
    // The smaller of the stored and the supplied frame count bounds the index, so setTablePosition
    // has to run before this.
    const int32_t count = std::min(numFrames, available);
    if (count < 1)
        return;
    const int32_t i = std::clamp(frameIndex, 0, count - 1);
    const float* current = table.data() + size_t(i) * kFrameSize;
    const double c = interpolate ? shownFraction() : 0.;
    if (c == 0.) {
        setFrame(current);
        return;
    }
    // At the last frame the neighbour is the frame itself, so the blend changes nothing. Elsewhere
    // c 0.25 mixes 0.75 of this frame with 0.25 of the next.
    const float* next = table.data() + size_t(std::min(i + 1, count - 1)) * kFrameSize;
    std::array<float, kFrameSize> blend;
    for (size_t s = 0; s < blend.size(); ++s)
        blend[s] = float((1. - c) * current[s] + c * next[s]);
    setFrame(blend.data());
}

void WTDisplay2D::setBrush(int32_t newBrush)
{
    brush = newBrush;
    // Copied on selection, so repeated strokes of brush 11 blend with the wave as it was and not
    // with their own noise.
    if (brush == 11)
        referenceFrame = frame;
}

void WTDisplay2D::setGrid(int32_t columns, int32_t rows)
{
    gridX = columns;
    gridY = rows;
    invalid();
}

void WTDisplay2D::setPhase(double newPhase)
{
    phase = newPhase;
    invalid();
}

void WTDisplay2D::setRandomPhase(double width)
{
    randomPhase = width;
    invalid();
}

double WTDisplay2D::frameAt(double position) const
{
    const auto i = int32_t(std::clamp(std::floor(position), 0., double(kLastSample)));
    // Position 10.25 gives 0.75 of sample 10 plus 0.25 of sample 11.
    const double t = position - i;
    const int32_t j = std::min(i + 1, kLastSample);
    return frame[size_t(i)] * (1. - t) + frame[size_t(j)] * t;
}

// --- Drawing -------------------------------------------------------------------------------------

void WTDisplay2D::draw(CDrawContext* context)
{
    if (isTiny)
        drawOverviewMarker(context);
    else
        drawGrid(context);
    drawCurve(context);
    setDirty(false);
}

void WTDisplay2D::drawOverviewMarker(CDrawContext* context)
{
    // Negative phases, such as the initial -0.01, hide the marker; the negated test hides it for
    // NaN too.
    if (!(phase >= 0.) || phase == 1.)
        return;
    const CRect r = getViewSize();
    const double width = r.getWidth();
    const double x = r.left + width * phase;
    context->setLineWidth(1.);
    context->setFrameColor(markerColour_);
    context->drawLine(CPoint(x, r.top), CPoint(x, r.bottom));
    if (randomPhase > 0.) {
        // The band wraps at the right edge: in a view 100 wide, phase 0.9 and randomPhase 0.5 put
        // end at 115, so it fills 90 to 100 and then 0 to 15.
        const double end = x + width * randomPhase * randomPhase;
        context->setFillColor(randomBandColour_);
        context->drawRect(CRect(x, r.top, std::min(end, r.right), r.bottom), kDrawFilled);
        if (end > r.right)
            context->drawRect(CRect(r.left, r.top, r.left + (end - r.right), r.bottom), kDrawFilled);
    }
}

void WTDisplay2D::drawGrid(CDrawContext* context)
{
    const CRect r = getViewSize();
    const double width = r.getWidth();
    const double height = r.getHeight();
    context->setLineWidth(1.);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFrameColor(gridColour_);
    // With no grid set, four divisions are still drawn, though drawAt does not snap to them.
    const int32_t rows = gridY < 1 ? 4 : gridY;
    for (int32_t i = 1; i < rows; ++i) {
        const double y = r.top + height * i / rows;
        context->drawLine(CPoint(r.left, y), CPoint(r.right, y));
    }
    const int32_t columns = gridX < 1 ? 4 : gridX;
    for (int32_t i = 1; i < columns; ++i) {
        const double x = r.left - 1. + width * i / columns;
        context->drawLine(CPoint(x, r.top), CPoint(x, r.bottom));
    }
    if (hovering && gridX > 0 && gridY > 0) {
        context->setFillColor(hoverColour_);
        context->drawRect(hoverRect, kDrawFilled);
    }
}

void WTDisplay2D::drawCurve(CDrawContext* context)
{
    const CRect r = getViewSize();
    const auto width = int32_t(r.getWidth());
    const double height = r.getHeight();
    // Negative because y grows downwards; the 2 leaves one pixel free at top and bottom.
    const double k = -(height - 2.) / 2.;
    if (width < 2)
        return;
    auto local = context->createGraphicsPath();
    if (hasDrawableWarp()) {
        std::vector<double> points(size_t(width), 0.);
        // One point per pixel column; dividing by width - 1 makes the last one read the last
        // sample, and the width test above keeps that divisor from being 0.
        for (int32_t j = 0; j < width; ++j)
            points[size_t(j)] = frameAt(double(j) / (width - 1) * kLastSample);
        buildWarpedWavePath(local, points, warpMode1, warpAmount1, syncWindow1, warpMode2, warpAmount2,
                            syncWindow2, remapTable.data(), false, float(k));
    } else {
        // The outline starts and ends on the centre line, so the fill lies between the curve and
        // that line.
        local->beginSubpath(CPoint(0., 0.));
        local->addLine(CPoint(0., frame[0] * k));
        // A step above 1 stretches the curve to the right: at 1.01, the last column of a 200 pixel
        // view lands at 200.99.
        const double step = isTiny ? 1.01 : 1.0013;
        for (int32_t f = 0; f < width; ++f)
            local->addLine(CPoint(f * step, frameAt(double(f) / width * kLastSample) * k));
        local->addLine(CPoint(width + 2., frame[kLastSample] * k));
    }
    local->addLine(CPoint(width + 2., 0.));
    local->closeSubpath();

    CGraphicsTransform place;
    place.translate(r.left - 1., r.top + height / 2.);
    auto path = context->createGraphicsPath();
    path->addPath(*local, &place);
    // The middle stop falls on the centre line, so both halves of the wave shade alike.
    auto gradient = CGradient::create(
        CGradient::ColorStopMap{{0., gradientTop_}, {0.5, gradientBottom_}, {1., gradientTop_}});
    const double midX = r.left - 1. + width / 2.;
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->fillLinearGradient(*path, *gradient, CPoint(midX, r.top), CPoint(midX, r.bottom));
    context->setFrameColor(lineColour_);
    context->setLineWidth(1.6);
    context->setLineStyle(kLineSolid);
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

// --- Brushes -------------------------------------------------------------------------------------

void WTDisplay2D::drawAt(double x, double y)
{
    const double W = getWidth();
    const double H = getHeight();
    if (W <= 0. || H <= 0.)
        return;
    double start;
    double end;
    if (gridX < 1) {
        x = std::clamp(x, 0., W);
        start = end = x;
    } else {
        const double cw = std::ceil(W / gridX);
        // At the right edge the floor alone gives gridX, so the cap keeps x in the last column.
        const int32_t column = std::min(int32_t(std::floor(std::clamp(x / W, 0., 1.) * gridX)), gridX - 1);
        start = std::floor(column * W / gridX);
        end = std::min(start + cw, W);
        // A remainder under 3 pixels joins the cell, so no samples at the end are left out.
        if (W - end < 3.)
            end = W;
        // Turns off the stroke joining below. onMouseMoved stores the real x afterwards, so this
        // has to happen on each call.
        lastX = -1.;
    }
    double e;
    double f;
    double d = 1.;
    if (gridY < 1) {
        y = std::clamp(y, 0., H);
        e = f = y;
    } else {
        const double rh = H / gridY;
        y = std::min(y, H);
        if (brush == 0)
            y += rh / 2.;
        if (brush == 1)
            y = std::clamp(y, rh, H - rh) + rh / 2.;
        if (brush <= 9) {
            const auto row = int32_t(std::floor(std::clamp(y / H, 0., 1.) * gridY));
            e = row * H / gridY;
            f = std::min(e + rh, H);
            d = f - e;
        } else {
            e = f = 0.;
        }
    }
    // Joins a freehand stroke to its last point, so fast moves leave no gaps. start must stay left
    // of end, so the heights swap along with them on a leftward move.
    if (lastX > 0.) {
        const bool forwards = lastX <= x;
        start = forwards ? lastX : x;
        end = forwards ? x : lastX;
        e = forwards ? lastY : y;
        f = forwards ? y : lastY;
        d = f - e;
    }

    const int32_t first = std::min(int32_t(std::floor(start / W * kFrameSize)), kLastSample);
    const int32_t last = std::min(int32_t(std::floor(kFrameSize / W * end)), kLastSample);
    // Scales t to run from 0 to 1 over the range; a single sample uses 1 instead of dividing by
    // zero.
    const double D = last > first ? 1. / (last - first) : 1.;
    if (gridY == 1 && brush == 1)
        e = H / 2.;
    // For brushes 8 and 9, e and f become sample values instead of pixel heights. They are read
    // before the loop overwrites them, and at the end of the cycle f takes sample 0, so the shape
    // leads into the next repeat.
    if (gridY >= 1 && (brush == 8 || brush == 9)) {
        e = frame[size_t(std::max(first, 0))];
        f = last == kLastSample ? frame[0] : frame[size_t(last)];
        if (brush == 9)
            d = f - e;
    }
    const double pi = std::numbers::pi;
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        const double t = (i - first) * D;
        float& sample = frame[size_t(i)];
        if (brush >= 0 && brush <= 9) {
            double Y = e + t * d;
            // e is the top of the cell and f its bottom, as y grows downwards: brush 2 ramps up
            // and 3 down, 4 and 5 do the same along half a cosine, 6 arches up and 7 dips. Without
            // rows these brushes share the straight segment above.
            if (gridY >= 1) {
                switch (brush) {
                case 0:
                    Y = e;
                    break;
                case 1:
                    Y = std::sin(2. * pi * t) * d / 2. + e;
                    break;
                case 2:
                    Y = f - t * d;
                    break;
                case 3:
                    Y = e + t * d;
                    break;
                case 4:
                    Y = std::sin(pi * t + pi / 2.) * d / 2. + (e + d / 2.);
                    break;
                case 5:
                    Y = (e + d / 2.) - std::sin(pi * t + pi / 2.) * d / 2.;
                    break;
                case 6:
                    Y = std::cos(pi * t + pi / 2.) * d + (e + d);
                    break;
                case 7:
                    Y = std::sin(pi * t) * d + e;
                    break;
                case 8:
                    // Undoes the conversion after the switch: a value of 1 gives Y 0 and -1 gives
                    // H.
                    Y = (1. - ((f - e) * t + e)) * H / 2.;
                    break;
                default:
                    Y = (1. - ((e + d / 2.) - std::sin(pi * t + pi / 2.) * d / 2.)) * H / 2.;
                    break;
                }
            }
            sample = float(1. - 2. * Y / H);
        } else if (brush == 10) {
            // Shifts the samples by the vertical travel: 10 pixels up in a height of 200 adds 0.1.
            if (lastY != y)
                sample = float(sample + (lastY - y) * 2. / H);
        } else if (brush == 11) {
            if (lastY != y) {
                const double ref = referenceFrame[size_t(i)];
                const double noise = (std::rand() % 1000 - 500) * 0.002;
                // The top of the view gives pure noise, and from 0.9 of the height down the
                // reference returns unchanged.
                const double a = std::clamp(1.1111111111111112 / H * y, 0., 1.);
                sample = float((noise - ref) * (1. - a) + ref);
            }
        }
        sample = std::clamp(sample, -1.f, 1.f);
    }
    // The half under the pointer is copied to the other, reversed and negated: sample 1023 sets
    // 1024, and sample 0 sets 2047.
    if (mirror) {
        const size_t half = kFrameSize / 2;
        if (x < W / 2.)
            for (size_t j = 0; j < half; ++j)
                frame[half + j] = -frame[half - 1 - j];
        else
            for (size_t j = 0; j < half; ++j)
                frame[j] = -frame[kLastSample - j];
    }
}

// --- Mouse ---------------------------------------------------------------------------------------

CMouseEventResult WTDisplay2D::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (isTiny) {
        setValue(1.f);
        valueChanged();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginEdit();
    // Tests for equality, so Alt together with another modifier paints as usual.
    if ((int32_t(buttons) & (CButtonState::kButtonMask | CButtonState::kModifierMask)) == (kLButton | kAlt)) {
        valueChanged();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Brushes 10 and 11 act on the change in y; without this their first step would measure from
    // 0.
    if (brush > 4)
        lastY = where.y - getViewSize().top;
    onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

void WTDisplay2D::trackHover(double x, double y)
{
    const double W = getWidth();
    const double H = getHeight();
    const CRect r = getViewSize();
    const double cw = std::ceil(W / gridX);
    const double rh = H / gridY;
    x = std::clamp(x, 0., W - 1.);
    // Column and row snapping repeat those of drawAt, so a change to one needs the same change in
    // the other.
    const int32_t column = std::min(int32_t(std::floor(std::clamp(x / W, 0., 1.) * gridX)), gridX - 1);
    y = std::min(y, H);
    int32_t rowCount = gridY;
    if (brush == 0) {
        y += rh / 2.;
        // Brush 0 picks lines, not rows, and there is one more line than rows.
        rowCount = gridY + 1;
    }
    if (brush == 1)
        y = std::clamp(y, rh, H - rh) + rh / 2.;
    const auto row = std::min(int32_t(std::floor(std::clamp(y / H, 0., 1.) * gridY)), rowCount - 1);
    // Moves inside the same cell cause no redraw.
    if (column == hoverColumn && row == hoverRow)
        return;
    const double left = r.left + std::floor(column * W / gridX);
    const double right = std::min(left + cw, r.right);
    const double line = r.top + row * rh;
    CRect cell(left, line, right, std::min(line + rh, r.bottom));
    if (brush == 0)
        cell = CRect(left, line - 2., right, line + 2.);
    else if (brush == 1)
        cell = CRect(left, std::max(line - rh / 2., r.top), right, line + rh / 2.);
    else if (brush == 8 || brush == 9) {
        // The cycle repeats, so the neighbour left of column 0 is the right end of the view.
        double before = column * cw - 1.;
        if (before < 0.)
            before = W - 1.;
        const double after = std::fmod((column + 2) * cw, W);
        const auto heightAt = [&](double px) {
            const auto index = std::clamp(int32_t(px / W * kFrameSize), 0, kLastSample);
            return r.top + (1. - frame[size_t(index)]) * H / 2.;
        };
        const double a = heightAt(before);
        const double b = heightAt(after);
        cell = CRect(left, std::min(a, b), right, std::max(a, b));
    }
    hoverRect = cell;
    hoverColumn = column;
    hoverRow = row;
    invalid();
}

CMouseEventResult WTDisplay2D::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (isTiny)
        return kMouseEventNotHandled;
    // trackHover divides by the width and height.
    if (!(getWidth() > 0.) || !(getHeight() > 0.))
        return kMouseEventHandled;
    const double x = where.x - getViewSize().left;
    const double y = where.y - getViewSize().top;
    if (gridX > 0 && gridY > 0)
        trackHover(x, y);
    if (buttons.isLeftButton()) {
        // drawAt reads the previous point from lastX and lastY, so they are updated only
        // afterwards.
        drawAt(x, y);
        lastX = x;
        lastY = y;
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult WTDisplay2D::onMouseUp(CPoint&, const CButtonState&)
{
    if (isTiny)
        return kMouseEventNotHandled;
    invalid();
    if (lastX > 0.)
        valueChanged();
    // 0 means no previous point, so the next press does not join onto this stroke.
    lastX = 0.;
    lastY = 0.;
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

CMouseEventResult WTDisplay2D::onMouseEntered(CPoint&, const CButtonState&)
{
    if (!isTiny)
        hovering = true;
    return kMouseEventHandled;
}

CMouseEventResult WTDisplay2D::onMouseExited(CPoint&, const CButtonState&)
{
    if (hovering) {
        hovering = false;
        // No cell has index -1, so coming back to the same cell builds the hover box again.
        hoverColumn = -1;
        hoverRow = -1;
        invalid();
    }
    return kMouseEventHandled;
}
