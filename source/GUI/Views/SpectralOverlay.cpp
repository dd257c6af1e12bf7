/*
 * Draws two spectra of a sample around a position, one without and one with a filter table, as
 * half-transparent lines over a logarithmic frequency axis. An update mixes the sample to mono
 * when it changes, then computes both rows: power per bin, levels averaged over recent frames, and
 * one value per pixel column. Drawing only turns these stored rows into paths, so it shows the
 * state of the last update.
 */
#include "source/GUI/Views/SpectralOverlay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/GUI/Views/FilterResponse.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr const char* kSpectralOverlayColours[SpectralOverlay::kRows] = {"WVF_WavePlotColorA",
                                                                         "WVF_WavePlotColorB"};
// Stands in for the level of a bin without power, whose logarithm would be minus infinity.
constexpr float kSilentLevel = -200.f;

}  // namespace

SpectralOverlay::SpectralOverlay(const CRect& size, IVellControlListener* owner)
    : CView(size), owner_(owner), history_(static_cast<size_t>(kRows * kFrames * kBins), 0.f),
      sum_(static_cast<size_t>(kBins), 0.f), power_(static_cast<size_t>(kBins), 0.f)
{
    // Mouse events are left to the views beneath the overlay.
    setMouseEnabled(false);
}

// Equal frequency ratios take equal widths: kLowestHz lands on 0 and kLowestHz times kAxisSpan on
// the full width. The frequency must be above zero.
double SpectralOverlay::columnOfHz(double hz, double width)
{
    return std::log(hz / kLowestHz) / std::log(kAxisSpan) * width;
}

void SpectralOverlay::update(const std::shared_ptr<const OscSample>& sample, double position, double rate,
                             const OverlaySpectrumSettings& settings, const float* filterTable)
{
    // Holding the shared pointer keeps the sample alive and makes the mixdown run once per sample
    // instead of on every update.
    if (sample != source_) {
        source_ = sample;
        mono_.clear();
        if (!source_ || source_->left.empty())
            return;
        const int32_t n = source_->left.length(0);
        const float* left = source_->left.data(0);
        mono_.assign(left, left + n);
        if (!source_->right.empty()) {
            const float* right = source_->right.data(0);
            const int32_t m = std::min(n, source_->right.length(0));
            // The channels are added without halving; frames past the end of a shorter right
            // channel keep the left value alone.
            for (int32_t i = 0; i < m; ++i)
                mono_[static_cast<size_t>(i)] += right[i];
        }
    }
    if (!source_)
        return;
    OverlaySpectrumSettings row = settings;
    row.filterTable = nullptr;
    computeRow(0, position, rate, row);
    row.filterTable = filterTable;
    // The filtered row uses the table unshifted and fully wet, whatever the caller's settings say.
    row.filterShift = 0.f;
    row.filterWet = 1.f;
    computeRow(1, position, rate, row);
    setDirty();
}

void SpectralOverlay::computeRow(int32_t r, double position, double rate,
                                 const OverlaySpectrumSettings& settings)
{
    // The limits keep the conversion to a 64-bit integer defined. A position of 10000.7 starts at
    // frame 7952; one that is not finite is treated as 0.
    const double start = std::isfinite(position) ? std::clamp(position - 2048., -1e15, 1e15) : -2048.;
    computeOverlaySpectrum(power_.data(), static_cast<int64_t>(std::trunc(start)), mono_.data(),
                           static_cast<int64_t>(mono_.size()), scratch_, settings);

    // Levels of this frame into the shared slot; the row's sum over its three frames.
    float* frames = history_.data() + static_cast<size_t>(r) * kFrames * kBins;
    float* level = frames + static_cast<size_t>(historySlot_) * kBins;
    for (int32_t k = 1; k < kBins; ++k) {
        const float p = power_[static_cast<size_t>(k)];
        // Each level carries a third of its decibels, so adding three frames yields their mean: a
        // power of 0.001 gives -10 per frame and -30 in the sum.
        level[k] = p != 0.f ? (10.f / 3.f) * std::log10(p) : kSilentLevel;
    }
    sum_[0] = 0.f;
    for (int32_t k = 1; k < kBins; ++k)
        sum_[static_cast<size_t>(k)] = frames[k] + frames[kBins + k] + frames[2 * kBins + k];
    // Advances once per row, not once per update. With two rows and three slots, row 0 writes
    // slots 0, 2, 1 and row 1 writes 1, 0, 2, so each row still refreshes all its slots. An even
    // number of slots would break this.
    historySlot_ = (historySlot_ + 1) % kFrames;

    // Pixel i covers the bins of [lo·s^i, lo·s^(i+1)).
    const auto width = static_cast<int32_t>(getViewSize().getWidth());
    std::vector<float>& out = rows_[static_cast<size_t>(r)];
    out.resize(static_cast<size_t>(std::max(width, 0)));
    if (width <= 0 || !(rate > 0.))
        return;
    const double step = std::pow(kAxisSpan, 1. / width);
    // Converts the lowest frequency to a fractional bin number.
    double from = kLowestHz * SpectralFFT::kSize / rate;
    for (int32_t i = 0; i < width; ++i) {
        const double to = from * step;
        out[static_cast<size_t>(i)] = filter_response::averageBinRange(from, to, kBins, sum_.data());
        // The next range begins exactly where this one ended, so adjacent pixels leave no gap
        // between their bins.
        from = to;
    }
}

void SpectralOverlay::draw(CDrawContext* context)
{
    setDirty(false);
    if (!source_)
        return;
    const CRect& v = getViewSize();
    const double width = v.getWidth();
    const double height = v.getHeight();
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(1.);
    context->setLineStyle(CLineStyle());
    const auto yOf = [height](double db) { return (kTopDb - db) / kLevelsShown * height; };
    for (int32_t r = 0; r < kRows; ++r) {
        const std::vector<float>& values = rows_[static_cast<size_t>(r)];
        const auto n = static_cast<int32_t>(values.size());
        // The path starts from values[1], so a row needs at least two values.
        if (n < 2)
            continue;
        CColor colour = owner_ ? owner_->getUIColor(kSpectralOverlayColours[r]) : kWhiteCColor;
        colour.alpha = static_cast<uint8_t>(colour.alpha / 2);
        auto path = context->createGraphicsPath();
        path->beginSubpath(CPoint(v.left, v.top + yOf(values[1])));
        // Joins the means of pairs 1-2, 3-4 and so on, which smooths the line and halves its
        // points. Stopping before n - 1 keeps the second value of a pair within the row.
        for (int32_t i = 1; i < n - 1; i += 2) {
            const double mean =
                (static_cast<double>(values[static_cast<size_t>(i)]) + values[static_cast<size_t>(i) + 1]) /
                2.;
            path->addLine(CPoint(v.left + i * width / n, v.top + yOf(mean)));
        }
        context->setFrameColor(colour);
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
}
