/*
 * Plots how a distortion maps input to output over a scrolling trace of recent levels. On a
 * repaint transferCurve builds a ramp from -1 towards 1, computeTransferCurve shapes it in place,
 * and the dry ramp is mixed back in. The shaping runs on a VellDist that the view owns, and
 * setShaperCurve renders its tables into that same instance. The public fields are plain inputs
 * read at draw time. Since draw itself advances the history, the trace moves with the repaints.
 */
#include "source/GUI/FX/DistDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/DSP/Effects/DistortionShape.h"
#include "source/DSP/Effects/OverdriveStages.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr int32_t kTransferDownsampleMode = 8;
constexpr int32_t kTransferOverdriveMode = 16;
constexpr float kTransferHeldLimit = 64.f;

}  // namespace

DistDisplay::DistDisplay(const CRect& size, IVellControlListener* listener)
    : CView(size), listener_(listener), shaper_(std::make_unique<VellDist>(0))
{}

DistDisplay::~DistDisplay() = default;

CColor DistDisplay::colour(const char* name) const
{
    // Without a listener the colour is white, and drawing still goes ahead.
    return listener_ ? listener_->getUIColor(name) : kWhiteCColor;
}

void DistDisplay::computeTransferCurve(VellDist& module, float* values, int32_t mode, float drive,
                                       int32_t count, int32_t stages)
{
    if (count <= 0 || !values)
        return;
    // std::clamp would let a NaN through, so this test comes first. An infinite drive therefore
    // becomes 0, not 1.
    if (!std::isfinite(drive))
        drive = 0.f;
    drive = std::clamp(drive, 0.f, 1.f);
    if (mode == kTransferOverdriveMode) {
        // With no stages the values stay as they are, so the ramp remains a straight line.
        if (stages <= 0)
            return;
        // The drive sets a gain of 1 to 40 dB: 0 gives a factor of about 1.12, 0.5 gives 20.5 dB
        // or about 10.6, and 1 gives 100. It is applied again in each stage, on the previous
        // stage's output.
        const float gain = std::pow(10.f, (39.f * drive + 1.f) * 0.05f);
        for (int32_t i = 0; i < count; ++i) {
            float v = values[i];
            for (int32_t stage = 0; stage < stages; ++stage)
                v = softClipAbove09(v * gain) * kOverdriveStageGain;
            values[i] = v;
        }
        return;
    }
    if (mode == kTransferDownsampleMode) {
        // The square makes the hold grow slowly at first: with a maximum of 88, drive 0.5 gives 22
        // and drive 1 gives 88.
        const auto hold =
            static_cast<int32_t>(static_cast<float>(module.maxHoldSamples()) * drive * drive + 0.5f);
        int32_t counter = 0;
        float held = 0.f;
        for (int32_t i = 0; i < count; ++i) {
            // A new value is taken every hold + 1 samples. With hold 2 the output is 0, 0, v2, v2,
            // v2, v5, because held starts at 0; with hold 0 each value is taken at once.
            if (++counter > hold) {
                held = values[i];
                counter = 0;
            }
            values[i] = std::clamp(held, -kTransferHeldLimit, kTransferHeldLimit);
        }
        return;
    }
    // A settled drive: the shaping routine's glide starts where it ends.
    float driveState = drive;
    applyDistortionShape(module, values, mode, drive, count, driveState);
}

std::vector<float> DistDisplay::transferCurve(double scale)
{
    const auto count = static_cast<int32_t>(std::floor(scale * getViewSize().getWidth()));
    // A negative count would turn into a huge size_t, so it is raised to 0; the loop and the
    // shaping then do nothing either.
    std::vector<float> curve(static_cast<size_t>(std::max(count, 0)));
    // The ramp includes -1 but stops short of 1: four values are -1, -0.5, 0 and 0.5.
    for (int32_t j = 0; j < count; ++j)
        curve[static_cast<size_t>(j)] = static_cast<float>(j) * 2.f / static_cast<float>(count) - 1.f;
    // Shaping overwrites the curve, so the dry values for the mix have to be copied before it.
    std::vector<float> ramp = curve;
    computeTransferCurve(*shaper_, curve.data(), mode, drive, count, std::clamp(stages, 0, 16));
    if (wet < 1.f)
        for (size_t j = 0; j < curve.size(); ++j)
            curve[j] = ramp[j] * (1.f - wet) + curve[j] * wet;
    return curve;
}

// The point count is limited on the local copy, and before the table is rendered from it. Only the
// lowest bit of table counts, so 2 selects table 0. No redraw is requested here.
void DistDisplay::setShaperCurve(int32_t table, LFOCurveData curve)
{
    curve.clampPointCount();
    shaper_->renderShaperTable(table & 1, curve);
}

void DistDisplay::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    const double w = view.getWidth();
    const double h = view.getHeight();
    const double scale = context->getScaleFactor();
    const CColor gradient1 = colour("DistortionGradient1");
    const CColor gradient2 = colour("DistortionGradient2");
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFrameColor(colour("WVF_ZeroLineColor"));
    context->setLineWidth(0.);
    // At level zero the history is neither moved nor drawn; it stays frozen until the level rises
    // again.
    if (level > 0.f) {
        // The ranges overlap and shift towards higher indices, so the copy runs from the back; a
        // plain forward loop would smear the first bar over the whole array. The newest bar is
        // index 0, at the top, and the oldest drops out.
        std::copy_backward(history.begin(), history.end() - 1, history.end());
        // Half the bar's width: level 1 fills the view. Entries keep the size they were stored
        // with, so a resize doesn't rescale older bars.
        history[0] = level * static_cast<float>(w) / 2.f;
        const double centre = view.left + w / 2.;
        if (auto bars = context->createGraphicsPath()) {
            for (int32_t j = 0; j < kHistoryBars; ++j) {
                const double half = history[static_cast<size_t>(j)];
                bars->addRect(CRect(centre - half, view.top + j * h / kHistoryBars, centre + half,
                                    view.top + (j + 1) * h / kHistoryBars));
            }
            // A higher level makes the bars more opaque: about 22 near silence, 38 at level 0.5
            // and 54 at level 1, out of 255.
            const auto alpha = static_cast<uint8_t>(static_cast<int32_t>(level * 32.f + 22.f));
            CColor from = gradient1;
            CColor to = gradient2;
            from.alpha = alpha;
            to.alpha = alpha;
            auto fill = CGradient::create(0., 1., from, to);
            const CPoint middle(centre, view.top + h / 2.);
            context->fillLinearGradient(*bars, *fill, CPoint(view.left, view.bottom), middle);
            context->fillLinearGradient(*bars, *fill, CPoint(view.right, view.top), middle);
            context->drawGraphicsPath(*bars, CDrawContext::kPathStroked);
        }
    }
    const std::vector<float> curve = transferCurve(scale);
    auto path = context->createGraphicsPath();
    if (path) {
        // Output -1 lies on base and +1 lies 0.9 h higher. The outline closes along m, near output
        // 0: with top 0 and h 200, base is 190, output 0 falls on 100 and m on 99.
        const double base = std::round(view.top + 0.95 * h);
        const double m = std::round(view.top + 0.05 * h - 1.) + 0.45 * h;
        const auto at = [&](size_t j) {
            return CPoint(view.left + static_cast<double>(j) / scale, base - (curve[j] + 1.) * 0.45 * h);
        };
        if (!curve.empty()) {
            path->beginSubpath(at(0));
            for (size_t j = 1; j < curve.size(); ++j)
                path->addLine(at(j));
            // The last point lies short of the right edge, so its height is carried there before
            // the outline returns along m. The fill is the area between the curve and that line.
            path->addLine(CPoint(view.left + w, at(curve.size() - 1).y));
            path->addLine(CPoint(view.left + w, m));
            path->addLine(CPoint(view.left, m));
            path->closeSubpath();
        }
        // The outer stops match, so the colours mirror about the view's middle.
        auto fill = CGradient::create({{0., gradient2}, {0.5, gradient1}, {1., gradient2}});
        context->fillLinearGradient(*path, *fill, CPoint(w / 2., view.top), CPoint(w / 2., view.bottom));
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
    setDirty(false);
}
