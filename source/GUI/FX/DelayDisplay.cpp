/*
 * Draws a filter's response curve with a handle and turns mouse drags into the frequency and
 * bandwidth that the curve is computed from. A left press opens an edit, a move during it stores
 * both values, asks for a redraw and reports the change, and the release closes the edit. On
 * drawing, curvePoints picks one of two formulas by filterMode, and draw wraps its points into a
 * filled outline. The curve and the handle read the same two fields, so they move together.
 */
#include "source/GUI/FX/DelayDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vgui;

namespace {

// The distortion model's axis: 21.533 Hz to 20 kHz; the delay's 30 Hz to 24 kHz.
constexpr double kDistFilterAxisBottom = 21.533201;
constexpr double kDistFilterAxisRatio = 928.79828;
constexpr double kDelayGraphAxisBottom = 30.;
constexpr double kDelayGraphAxisRatio = 800.;
constexpr double kDelayHandleSize = 7.;

}  // namespace

// The base class is built before the members, so colour() can already ask for the listener here.
// The names are looked up this once and the results kept as copies.
DelayDisplay::DelayDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), lineColour_(colour(kDefaultLineColour)),
      g1Colour_(colour(kDefaultG1Colour)), g2Colour_(colour(kDefaultG2Colour)),
      alternativeBottom_(colour("DelayGrad1a")), alternativeTop_(colour("DelayGrad1b")),
      alternativeLine_(colour("DelayLineColor")), handleColour_(colour("kMyWhiteCColor"))
{}

// The parameter hides the member function of the same name. The new colour shows at the next draw,
// and only while primaryColours is set.
void DelayDisplay::setLineColour(const CColor& colour)
{
    lineColour_ = colour;
}

void DelayDisplay::setG1Colour(const CColor& colour)
{
    g1Colour_ = colour;
}

void DelayDisplay::setG2Colour(const CColor& colour)
{
    g2Colour_ = colour;
}

CColor DelayDisplay::colour(const char* name) const
{
    IVellControlListener* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// Equal steps of the handle multiply the frequency equally: 0 gives 40 Hz, 0.5 about 849 Hz and 1
// gives 18 kHz.
double DelayDisplay::delayCentreHz(double frequency)
{
    return 40. * std::pow(450., std::clamp(frequency, 0., 1.));
}

// The range 0..1 maps to 1.3..14.3 octaves, with 0.5 giving 7.8; the input is not clamped here.
double DelayDisplay::delayOctaves(double bandwidth)
{
    return 13. * bandwidth + 1.3;
}

double DelayDisplay::delayBandPassLog(double hz, double centreHz, double octaves)
{
    // This is 1/Q for a bandwidth in octaves: 2 octaves give 2 - 0.5 = 1.5.
    const double k = 2. * std::sinh(std::numbers::ln2 / 2. * octaves);
    const double inverseQ2 = k * k;
    const double d = (hz / centreHz) * (hz / centreHz);
    // At the centre d is 1 and the result 0. With 2 octaves and hz at twice the centre, d is 4,
    // the fraction 9 / (4 * 2.25) = 1 and the result about -0.15, which is -3 dB.
    return -0.5 * std::log10((d - 1.) * (d - 1.) / (d * inverseQ2) + 1.);
}

std::vector<CPoint> DelayDisplay::curvePoints(double scale)
{
    const CRect view = getViewSize();
    // The curve spans three units more than the view in each direction; draw has to use the same e
    // and v for its outline to meet the curve.
    const double e = std::round(view.getWidth() + 3.);
    const double v = std::round(view.getHeight() + 3.);
    // A scale of 2 steps by half a unit. A scale of zero or less falls back to 1, which keeps the
    // loops finite.
    const double step = 1. / (scale > 0. ? scale : 1.);
    std::vector<CPoint> points;
    if (filterMode) {
        model.setCoefficients(frequency, bandwidth, morph);
        for (double s = 0.; s < e; s += step) {
            const double hz = kDistFilterAxisBottom * std::pow(kDistFilterAxisRatio, s / e);
            // The floor keeps log10 finite when the magnitude is zero. A value of 1 lands on the
            // top edge and 0.1 half of v below it.
            const double m = std::max(static_cast<double>(model.magnitudeAt(static_cast<float>(hz))), 1e-30);
            points.emplace_back(view.left + s, view.top - 0.5 * std::log10(m) * v);
        }
        return points;
    }
    const double centre = delayCentreHz(frequency);
    const double octaves = delayOctaves(bandwidth);
    for (double s = 0.; s < e; s += step) {
        const double hz = kDelayGraphAxisBottom * std::pow(kDelayGraphAxisRatio, s / e);
        // The peak, where the log is 0, lies 0.3125 v below the top; a tenth of that magnitude
        // lies v / 2 lower.
        const double y = view.top + (0.625 - delayBandPassLog(hz, centre, octaves)) * v / 2.;
        if (points.empty())
            points.emplace_back(view.left - 1., y);
        points.emplace_back(view.left + s, y);
    }
    return points;
}

void DelayDisplay::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    // The spectrum goes first so that the curve and the handle lie on top of it.
    if (showSpectrum)
        drawFFTOverlay(context, view, getVellListener(), spectra);
    const double e = std::round(view.getWidth() + 3.);
    const double v = std::round(view.getHeight() + 3.);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    auto path = context->createGraphicsPath();
    if (path) {
        // The outline starts and ends outside the view's bounds, so the stroked sides run beyond
        // the edges and the curve alone crosses the view.
        path->beginSubpath(CPoint(view.left - 5., view.top + v + 1.));
        for (const CPoint& point : curvePoints(context->getScaleFactor()))
            path->addLine(point);
        path->addLine(CPoint(view.left + e - 0.5, view.top + v + 1.));
        context->setLineWidth(1.5);
        const CColor& line = primaryColours ? lineColour_ : alternativeLine_;
        const CColor& bottom = primaryColours ? g1Colour_ : alternativeBottom_;
        const CColor& top = primaryColours ? g2Colour_ : alternativeTop_;
        context->setFrameColor(line);
        auto gradient = CGradient::create(0., 1., bottom, top);
        const double midX = view.getWidth() / 2.;
        context->fillLinearGradient(*path, *gradient, CPoint(midX, view.bottom), CPoint(midX, view.top));
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
    context->setFrameColor(handleColour_);
    context->setLineWidth(1.3);
    // This is the handle's top left corner. Its travel is e - 9, the width less 6, and y is
    // flipped so that bandwidth 1 is at the top.
    const double hx = view.left + (e - 9.) * frequency;
    const double hy = view.top + (v - 9.) * (1. - bandwidth);
    context->drawEllipse(CRect(hx, hy, hx + kDelayHandleSize, hy + kDelayHandleSize), kDrawStroked);
    setDirty(false);
}

// The press changes neither value, so a plain click leaves the handle where it is. Clearing
// dragged lets the release tell a click from a drag.
CMouseEventResult DelayDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    beginEdit();
    dragged = false;
    return kMouseEventHandled;
}

CMouseEventResult DelayDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventNotHandled;
    const CRect view = getViewSize();
    // The divisor is the handle's travel in draw: in a view 206 wide it is 200, and a pointer 106
    // from the left edge gives 0.5. The clamp holds the ends when the pointer leaves the view.
    frequency =
        static_cast<float>(std::clamp((where.x - (view.left + 6.)) / (view.getWidth() + 3. - 9.), 0., 1.));
    bandwidth = static_cast<float>(
        std::clamp(1. - (where.y - (view.top + 7.)) / (view.getHeight() + 3. - 9.), 0., 1.));
    invalid();
    valueChanged();
    // A single move counts as a drag, even one that leaves the values unchanged.
    dragged = true;
    return kMouseEventHandled;
}

CMouseEventResult DelayDisplay::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!isEditing())
        return kMouseEventNotHandled;
    // Balances the beginEdit of onMouseDown. It comes before the click test, so a click closes its
    // edit just as a drag does.
    endEdit();
    if (!dragged) {
        showSpectrum = !showSpectrum;
        invalid();
    }
    return kMouseEventHandled;
}
