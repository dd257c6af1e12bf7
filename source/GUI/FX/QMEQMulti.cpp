/*
 * Shows an array of harmonic levels as a bar graph and lets the mouse redraw it. A press with
 * certain modifier pairs transforms the whole array at once; any other left press sets up a stroke
 * and passes through the move handler to strokeTo, which picks the edit from the exact button and
 * modifier state. Edits go straight into the value array, from which draw derives the bar heights
 * on each pass. The listener hears of a stroke on release, but of a whole-array transform on the
 * press.
 */
#include "source/GUI/FX/QMEQMulti.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vgui;

namespace {

// The width of an octave marker and of a hover mark, as a fraction of the view.
constexpr double kQMEQMarkWidth = 0.001796875;
// Keeps only button and modifier bits, so that a state can be compared for equality with a
// combination such as left plus Shift.
constexpr int32_t kQMEQStateMask = CButtonState::kButtonMask | CButtonState::kModifierMask;

std::string qmeqBinReadout(int32_t bin, double level)
{
    // Bins are shown from 1, and adding a half before the cut rounds the percentage: a level of
    // 0.256 becomes 26.1 and shows as 26%.
    return "Bin " + std::to_string(bin + 1) + ": " + std::to_string(int32_t(level * 100. + 0.5)) + "%";
}

bool qmeqIsPowerOfTwo(int32_t n)
{
    // Clearing the lowest set bit of a power of two leaves nothing: 8 & 7 is 0, while 6 & 5 is 4.
    // Zero would pass that test too, so it is excluded first.
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

QMEQMulti::QMEQMulti(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag), font_(makeOwned<CFontDesc>("Nunito", 12., kBoldFace))
{
    // The position in this table is the colour index used by draw, so the order must follow that
    // of the index constants, and the three stops of each gradient must stay adjacent.
    static constexpr std::array<const char*, kColourCount> kNames = {
        "FFTGradientBottom",       "FFTGradientMiddle",    "FFTGradientTop",   "FFTPhaseGradientBottom",
        "FFTPhaseGradientMiddle",  "FFTPhaseGradientTop",  "FFTOctave",        "kMyTransparentCColor",
        "kMyTransparentCColor",    "kMyTransparentCColor", "kBasicFontCColor", "kMyBlackCColor",
        "LFOPointHoverBorderFill", "kMyTransparentCColor", "WVF_BackColor",    "WVF_FreqPlotLinesColor"};
    for (size_t i = 0; i < kColourCount; ++i)
        colours_[i] = uiColour(kNames[i]);
}

void QMEQMulti::setValues(std::span<const float> values)
{
    // A longer input is cut off, and a shorter one leaves the remaining values as they were. No
    // redraw is requested here.
    std::copy_n(values.begin(), std::min(values.size(), kValueCount), values_.begin());
}

double QMEQMulti::binScale(int32_t bin) const
{
    // With scaling on, full height in bin k stands for 1/sqrt(k + 1): 1 in bin 0 and 0.5 in bin 3.
    // Strokes multiply by this factor and draw divides by it, so both have to use the same one.
    return scaleByBinIndex_ ? std::sqrt(1. / (bin + 1.)) : 1.;
}

int32_t QMEQMulti::rawBinAt(double x) const
{
    const CRect& r = getViewSize();
    const double position = r.getWidth() > 0. ? (x - r.left) / r.getWidth() * kShownBins : 0.;
    // Rounding down gives -1 just left of the view, where a plain cast would give 0. The wide
    // clamp keeps the conversion to an integer in range, and a view without width yields bin 0.
    return std::isfinite(position) ? int32_t(std::clamp(std::floor(position), -1e6, 1e6)) : 0;
}

int32_t QMEQMulti::binAt(double x) const
{
    return std::clamp(rawBinAt(x), 0, kShownBins - 1);
}

void QMEQMulti::setReadout(std::string text)
{
    if (text == readout_)
        return;
    readout_ = std::move(text);
    invalid();
}

// --- Drawing -------------------------------------------------------------------------------------

void QMEQMulti::draw(CDrawContext* context)
{
    const CRect r = getViewSize();
    for (int32_t k = 0; k < kShownBins; ++k) {
        const double v = std::isfinite(values_[size_t(k)]) ? values_[size_t(k)] : 0.;
        // Heights are measured from the top, so 0 is a full bar and 1 an empty one. A stored 0.25
        // in bin 3 with scaling on gives 1 - 0.25 / 0.5 = 0.5, half the view.
        heights_[size_t(k)] = 1. - v / binScale(k);
    }
    edited_ = false;

    CGraphicsTransform place;
    // Maps the unit square onto the view, leaving one pixel free at the top and one at the bottom.
    place.scale(r.getWidth(), r.getHeight() - 2.).translate(r.left, r.top + 1.);
    // A path of normalised rectangles, placed in the view.
    const auto placed = [&](const auto& addShapes) {
        auto local = context->createGraphicsPath();
        addShapes(*local);
        auto path = context->createGraphicsPath();
        path->addPath(*local, &place);
        return path;
    };
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));

    context->setFillColor(colours_[kOctave]);
    auto octaves = placed([](CGraphicsPath& path) {
        // Harmonic h sits in bin h - 1, so the markers fall on bins 0, 1, 3, 7 and so on up to
        // 255.
        for (int32_t harmonic = 1; harmonic <= 256; harmonic *= 2) {
            const double x = (harmonic - 1) / double(kShownBins);
            path.addRect(CRect(x, 0., x + kQMEQMarkWidth, 1.));
        }
    });
    context->drawGraphicsPath(*octaves, CDrawContext::kPathFilled);

    const double perBin = r.getWidth() / kShownBins;
    // Bars wider than two pixels give up one of them as a gap, so four pixels per bin draw a three
    // pixel bar. Narrower bars fill their whole bin.
    const double barWidth = perBin > 2. ? (perBin - 1.) / r.getWidth() : 1. / kShownBins;
    auto bars = placed([&](CGraphicsPath& path) {
        for (int32_t k = 0; k < kShownBins; ++k) {
            const double x = k / double(kShownBins);
            path.addRect(CRect(x, heights_[size_t(k)], x + barWidth, 1.));
        }
    });
    const size_t first = isPhaseDisplay_ ? kPhaseGradientBottom : kGradientBottom;
    auto gradient = CGradient::create(CGradient::ColorStopMap{
        {0., colours_[first]}, {0.17, colours_[first + 1]}, {1., colours_[first + 2]}});
    const double middle = r.left + r.getWidth() / 2.;
    context->fillLinearGradient(*bars, *gradient, CPoint(middle, r.bottom), CPoint(middle, r.top));
    context->setFrameColor(colours_[kBarOutline]);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(2.);
    context->drawGraphicsPath(*bars, CDrawContext::kPathStroked);

    // The top edges, one path per run of bins that share a colour.
    context->setLineWidth(1.);
    // One pixel in normalised height; a bar that ends less than this below the top counts as full.
    const double fullHeight = 1. / r.getHeight();
    const auto edgeColour = [&](int32_t k) -> size_t {
        // The octave test comes first, so an octave bin keeps its colour even when its bar is
        // full.
        if (qmeqIsPowerOfTwo(k + 1))
            return kEdgeOctave;
        return heights_[size_t(k)] < fullHeight ? kEdgeFull : kEdgeNormal;
    };
    // `end` is at least start + 1, so each pass moves forward. The edges lie along the top of the
    // graph, not on top of each bar.
    for (int32_t start = 0; start < kShownBins;) {
        const size_t colour = edgeColour(start);
        int32_t end = start + 1;
        while (end < kShownBins && edgeColour(end) == colour)
            ++end;
        auto edges = placed([&](CGraphicsPath& path) {
            for (int32_t k = start; k < end; ++k) {
                path.beginSubpath(CPoint(k / double(kShownBins), 0.));
                path.addLine(CPoint(k / double(kShownBins) + barWidth, 0.));
            }
        });
        context->setFrameColor(colours_[colour]);
        context->drawGraphicsPath(*edges, CDrawContext::kPathStroked);
        start = end;
    }

    if (hoverBin_ >= 0) {
        context->setFillColor(colours_[kHover]);
        // With the range highlight on, the marks run from the hovered bin to the last one, the
        // same direction in which the Control strokes work.
        const int32_t last = rangeHighlight_ ? kShownBins - 1 : hoverBin_;
        auto marks = placed([&](CGraphicsPath& path) {
            for (int32_t k = hoverBin_; k <= last; ++k)
                path.addRect(CRect(k / double(kShownBins), 0., k / double(kShownBins) + kQMEQMarkWidth, 1.));
        });
        context->drawGraphicsPath(*marks, CDrawContext::kPathFilled);
    }

    if (!readout_.empty()) {
        context->setFont(font_);
        context->setFontColor(colours_[kFont]);
        context->drawString(readout_, CRect(readoutX_ + 8., r.top + 5., readoutX_ + 11., r.top + 25.),
                            kLeftText, true);
    }
    setDirty(false);
}

// --- The mouse -----------------------------------------------------------------------------------

void QMEQMulti::nudge(bool right)
{
    // Only the shown bins rotate, and the value pushed off one end returns at the other: a nudge
    // right turns a, b, c, d into d, a, b, c. Values beyond the shown bins stay in place.
    auto* shown = values_.data();
    if (right)
        std::rotate(shown, shown + kShownBins - 1, shown + kShownBins);
    else
        std::rotate(shown, shown + 1, shown + kShownBins);
}

void QMEQMulti::expand(double x)
{
    // A press left of the view would ask for multiples of 0 or less, one right of it for none.
    const int32_t c = std::clamp(1 + rawBinAt(x), 1, kShownBins);
    currentBin_ = c - 1;
    // The old values are copied because the target is cleared before they are read. A press on bin
    // 1 gives c = 2, which puts old bin 0 into bin 1, old bin 1 into bin 3, and leaves the bins
    // between at zero.
    const auto old = values_;
    values_.fill(0.f);
    size_t next = 0;
    for (size_t k = 1; k < kValueCount; ++k)
        if ((k + 1) % size_t(c) == 0)
            values_[k] = old[next++];
}

CMouseEventResult QMEQMulti::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    const int32_t modifiers = buttons.getModifierState();
    const char* readout = nullptr;
    // The modifiers are compared for equality, so holding all three keys selects Expand and
    // neither nudge. Fewer keys fall through to an ordinary stroke.
    if (modifiers == (kShift | kControl)) {
        nudge(true);
        readout = "Nudge Right";
    } else if (modifiers == (kShift | kAlt)) {
        nudge(false);
        readout = "Nudge Left";
    } else if (modifiers == (kShift | kControl | kAlt)) {
        expand(where.x);
        readout = "Expand";
    }
    if (readout) {
        // No release event follows this return value, so the listener has to be told here.
        valueChanged();
        setReadout(readout);
        invalid();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    const CRect& r = getViewSize();
    currentBin_ = lastBin_ = hoverBin_ = binAt(where.x);
    // No real state equals -1, so the first strokeTo always treats its buttons as a change. The
    // scale and offset must be reset as well, since the last stroke may have ended in fine mode.
    lastButtons_ = -1;
    yScale_ = float(1. / r.getHeight());
    pressY_ = where.y - r.top;
    pressYNormalised_ = (where.y - r.top) / r.getHeight();
    previousY_ = pressY_;
    fineOffset_ = 0.f;
    // The press goes through the move handler, so a click without any travel already edits the
    // bin.
    return onMouseMoved(where, buttons);
}

void QMEQMulti::strokeTo(double x, double y, int32_t buttons)
{
    const CRect& r = getViewSize();
    constexpr int32_t kFine = kLButton | kShift;
    // In fine mode the bin stays locked and only vertical travel counts.
    if (buttons != kFine)
        currentBin_ = hoverBin_ = binAt(x);
    lastBin_ = std::max(lastBin_, 0);
    // Bin 0 is harmonic 1, so odd bins hold the even harmonics and are skipped when only odd ones
    // may be drawn.
    if ((drawOddHarmonicsOnly_ && currentBin_ % 2 == 1) || (drawEvenHarmonicsOnly_ && currentBin_ % 2 == 0))
        return;

    // Shift scales the travel by a quarter around the value drawn so far, so that it never jumps.
    if (buttons != lastButtons_) {
        if (buttons == kFine) {
            // Take a view 200 high with the pointer at y = 100, level 0.5. Entering fine mode sets
            // the offset to 300 and the scale to 0.00125, and 400 * 0.00125 is still 0.5. Moving
            // on to y = 120 gives 0.475 instead of 0.4. The other branch inverts this on return to
            // a plain drag.
            fineOffset_ = float(4. * fineOffset_ + 3. * y);
            yScale_ = float(0.25 / r.getHeight());
        } else if (lastButtons_ == kFine && buttons == kLButton) {
            fineOffset_ = float(0.25 * fineOffset_ - 0.75 * y);
            yScale_ = float(1. / r.getHeight());
        }
        lastButtons_ = buttons;
    }
    double level = 1. - (fineOffset_ + y) * yScale_;
    if (snapToQuarters_)
        level = std::trunc(level * 4. + 0.5) * 0.25;
    level = std::clamp(level, 0., 1.);
    setReadout(qmeqBinReadout(currentBin_, level));

    switch (buttons) {
    case kLButton | kAlt:
        // Draws a straight line from the press level to the pointer. `lastBin_` is not moved here,
        // so it stays the line's anchor, and the test for a different bin keeps the division below
        // from being by zero. From bin 2 at 0.2 to bin 6 at 1.0, bin 4 gets t = 0.5 and a level of
        // 0.6.
        if (currentBin_ != lastBin_) {
            const double from = 1. - pressYNormalised_;
            const int32_t low = std::min(lastBin_, currentBin_);
            const int32_t high = std::max(lastBin_, currentBin_);
            for (int32_t k = low; k <= high; ++k) {
                const double t = double(k - lastBin_) / double(currentBin_ - lastBin_);
                values_[size_t(k)] = float(std::clamp((from + (level - from) * t) * binScale(k), 0., 1.));
            }
            changed_ = true;
        }
        break;
    case kLButton | kControl: {
        // Shifts the current bin and everything above it, hidden values included, by the travel
        // since the previous move. Phases wrap, so 0.1 lowered by 0.3 becomes 0.8, while levels
        // stop at 0 and 1.
        const auto lower = float((y - previousY_) / r.getHeight());
        for (size_t k = size_t(currentBin_); k < kValueCount; ++k) {
            const float v = values_[k] - lower;
            values_[k] = isPhaseDisplay_ ? v - std::floor(v) : std::clamp(v, 0.f, 1.f);
        }
        previousY_ = y;
        changed_ = true;
        break;
    }
    case kLButton | kControl | kAlt:
        // Bin 0 is never cleared, even when the pointer is on it.
        currentBin_ = std::max(currentBin_, 1);
        std::fill(values_.begin() + currentBin_, values_.end(), 0.f);
        changed_ = true;
        break;
    default: {
        values_[size_t(currentBin_)] = float(level * binScale(currentBin_));
        const int32_t step = drawEvenHarmonicsOnly_ || drawOddHarmonicsOnly_ ? 2 : 1;
        // Fills every step from the last bin to the current one at the new level, because a fast
        // drag can jump over bins between two events.
        for (int32_t k = std::min(lastBin_, currentBin_); k <= std::max(lastBin_, currentBin_); k += step)
            values_[size_t(k)] = float(std::clamp(level * binScale(k), 0., 1.));
        lastBin_ = currentBin_;
        edited_ = true;
        changed_ = true;
    }
    }
}

CMouseEventResult QMEQMulti::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CRect& r = getViewSize();
    // Keeps the text anchor from going left of the view, and then from passing a fixed right limit
    // that is shifted by the parent's own position.
    readoutX_ = std::max(where.x - r.left, 0.) + r.left;
    if (const CView* parent = getParentView())
        readoutX_ = std::min(readoutX_, 942. - parent->getViewSize().left);

    const int32_t state = int32_t(buttons) & kQMEQStateMask;
    if (buttons.isLeftButton()) {
        strokeTo(where.x, where.y - r.top, state);
        invalid();
        return kMouseEventHandled;
    }
    const int32_t bin = binAt(where.x);
    // While hovering, a redraw is asked for here only when the bin or the modifiers change, as the
    // modifiers decide whether one bin or a range is marked.
    if (bin != hoverBin_ || state != lastButtons_) {
        hoverBin_ = bin;
        rangeHighlight_ = state == kControl || state == (kControl | kAlt);
        invalid();
    }
    lastButtons_ = state;
    setReadout(qmeqBinReadout(bin, values_[size_t(bin)]));
    return kMouseEventHandled;
}

CMouseEventResult QMEQMulti::onMouseUp(CPoint&, const CButtonState&)
{
    invalid();
    // Reports the whole stroke once; the moves themselves only redraw.
    if (changed_ || rangeHighlight_)
        valueChanged();
    changed_ = false;
    currentBin_ = lastBin_ = -1;
    return kMouseEventHandled;
}

CMouseEventResult QMEQMulti::onMouseExited(CPoint&, const CButtonState&)
{
    // An empty readout and a hover bin of -1 are the values for which draw leaves out the text and
    // the marks.
    setReadout({});
    hoverBin_ = -1;
    invalid();
    return kMouseEventHandled;
}
