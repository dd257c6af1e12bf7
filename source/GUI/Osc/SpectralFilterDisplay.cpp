/*
 * Draws a filter's gain as a line with a gradient fill towards the middle, where 0.5 means no
 * change. values() builds the samples, from the drawn curve or from a table frame, and draw()
 * turns them into a filled and a stroked path. The setters store an input and invalidate only when
 * it differs, so a page may call them on every tick without causing redraws. The curve is read
 * through a pointer the view doesn't own: its owner must keep it alive and call curveChanged()
 * after editing it.
 */
#include "source/GUI/Osc/SpectralFilterDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

SpectralFilterDisplay::SpectralFilterDisplay(const CRect& size, IVellControlListener* listener,
                                             const LFOCurveData* curve)
    : CView(size), listener_(listener), filterCurve_(curve)
{}

void SpectralFilterDisplay::setShift(double shift)
{
    if (shift != shift_) {
        shift_ = shift;
        invalid();
    }
}

void SpectralFilterDisplay::setWetDry(double wetDry)
{
    if (wetDry != wetDry_) {
        wetDry_ = wetDry;
        invalid();
    }
}

void SpectralFilterDisplay::setDrawCurve(bool on)
{
    if (on != drawCurve_) {
        drawCurve_ = on;
        invalid();
    }
}

void SpectralFilterDisplay::setTableFrame(const float* frame)
{
    // A null frame leaves the last one in place. Otherwise kFrameSize floats are read, so the
    // pointer must reach that many.
    if (!frame || std::equal(tableFrame_.begin(), tableFrame_.end(), frame))
        return;
    std::copy(frame, frame + kFrameSize, tableFrame_.begin());
    invalid();
}

std::vector<float> SpectralFilterDisplay::values(int32_t n, bool& inactive) const
{
    inactive = false;
    // The table's resampling divides by N - 1: below two samples there is nothing to draw.
    if (n < 2)
        return {};
    std::vector<float> v(static_cast<size_t>(n), 0.5f);
    const double wet = wetDry_;
    // Pulls a value towards the neutral 0.5 as wet falls: 1.0 at wet 0.5 becomes 0.75, and at wet
    // 0 the result is 0.5 whatever x was.
    const auto mix = [wet](float x) { return static_cast<float>(x * wet + (1.0 - wet) * 0.5); };
    if (drawCurve_) {
        if (filterCurve_) {
            const int32_t segments = std::clamp(filterCurve_->numPoints, 0, kMaxCurvePoints - 1);
            renderCurveToTable(v.data(), n, filterCurve_->xVals, filterCurve_->yVals, filterCurve_->curveVals,
                               segments);
        }
        for (float& x : v)
            x = mix(x);
        if (shift_ != 0.5) {
            // A shift of 0.5 moves nothing. With n = 100, 0.75 gives k = 25: the curve moves 25
            // samples right and its old first value fills the gap; 0.25 moves it left and repeats
            // the last value.
            const auto k = static_cast<int32_t>((shift_ - 0.5) * n);
            const int32_t m = std::min(std::abs(k), n);
            // Read before the move overwrites the ends.
            const float first = v.front(), last = v.back();
            if (k < 0) {
                std::move(v.begin() + m, v.end(), v.begin());
                std::fill(v.end() - m, v.end(), last);
            } else if (k > 0) {
                std::move_backward(v.begin(), v.end() - m, v.end());
                std::fill(v.begin(), v.begin() + m, first);
            }
        }
        inactive = std::all_of(v.begin(), v.end(), [](float x) { return x == 0.5f; });
        return v;
    }
    const double step = 1.0 / (n - 1);
    for (int32_t i = 0; i < n; ++i) {
        // Spreads samples 0 to n - 1 over table positions 0 to 2047 and interpolates: with n = 3,
        // i = 1 gives 1023.5, halfway between entries 1023 and 1024. The neighbour's index is held
        // at the last entry. Shift isn't applied to a table frame here.
        const double p = i * step * 2047.0;
        const auto j = std::clamp(static_cast<int32_t>(p), 0, kFrameSize - 1);
        const float a = tableFrame_[static_cast<size_t>(j)];
        const float b = tableFrame_[static_cast<size_t>(std::min(j + 1, kFrameSize - 1))];
        v[static_cast<size_t>(i)] = mix(static_cast<float>(a + (b - a) * (p - j)));
    }
    return v;
}

void SpectralFilterDisplay::draw(CDrawContext* context)
{
    setDirty(false);
    const CRect r = getViewSize();
    // One value per device pixel inside a margin of 1 at each side: width 102 at scale 2 gives
    // 200.
    const auto n = static_cast<int32_t>((r.getWidth() - 2.0) * context->getScaleFactor());
    bool inactive = false;
    const std::vector<float> v = values(n, inactive);
    if (v.empty())
        return;
    const auto colour = [this](const char* name) {
        return listener_ ? listener_->getUIColor(name) : kWhiteCColor;
    };
    const CColor line = colour(inactive ? "_OscSpectralFilterLineInactive" : "_OscSpectralFilterLine");
    const CColor gradA = colour(inactive ? "_OscSpectralFilterGradAInactive" : "_OscSpectralFilterGradA");
    const CColor gradB = colour(inactive ? "_OscSpectralFilterGradBInactive" : "_OscSpectralFilterGradB");
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context->setFrameColor(line);
    context->setLineWidth(1.5);
    const auto at = [&r](double u, double value) {
        return CPoint(r.left + 1.0 + u * (r.getWidth() - 2.0),
                      r.bottom - 1.0 - value * (r.getHeight() - 2.0));
    };
    auto fill = context->createGraphicsPath();
    auto stroke = context->createGraphicsPath();
    if (!fill || !stroke)
        return;
    const double count = static_cast<double>(n);
    // The outline starts and ends on the middle line, so values above and below 0.5 both enclose
    // an area against it.
    fill->beginSubpath(at(0.0, 0.5));
    for (int32_t i = 0; i < n; ++i)
        fill->addLine(at(i / count, v[static_cast<size_t>(i)]));
    fill->addLine(at(1.0, 0.5));
    auto gradient = CGradient::create({{0.0, gradA}, {1.0, gradB}});
    const double centreX = r.left + r.getWidth() / 2.0;
    context->fillLinearGradient(*fill, *gradient, CPoint(centreX, r.bottom),
                                CPoint(centreX, r.top + r.getHeight() / 2.0));
    stroke->beginSubpath(at(0.0, v[0]));
    for (int32_t i = 1; i < n; ++i)
        stroke->addLine(at(i / count, v[static_cast<size_t>(i)]));
    context->drawGraphicsPath(*stroke, CDrawContext::kPathStroked);
}
