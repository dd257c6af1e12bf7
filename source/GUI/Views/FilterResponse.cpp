/*
 * Maps impulse responses and captured audio onto a logarithmic axis. Both paths weight a block,
 * transform it in place, reduce each bin to one value at the front of that block, and let
 * resampleOntoAxis average or interpolate the bins under each output point. The work blocks are
 * static and reused, so calls must not overlap. SpectrumHistory smooths over three frames per
 * channel and relies on channel 0 being computed before channel 1.
 */
#include "source/GUI/Views/FilterResponse.h"

#include "sdk/fft/Fft.h"
#include "source/GUI/Views/SpectrumOverlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace filter_response {

namespace {

// The 4-term Blackman-Harris window of the spectra, scaled by 1 / kSpectrumSize.
const std::array<float, kSpectrumSize>& spectrumWindow()
{
    static const auto window = [] {
        std::array<float, kSpectrumSize> w{};
        for (int32_t n = 0; n < kSpectrumSize; ++n) {
            const double theta = 2. * std::numbers::pi * n / (kSpectrumSize - 1);
            w[static_cast<size_t>(n)] =
                static_cast<float>((0.35875 - 0.48829 * std::cos(theta) + 0.14128 * std::cos(2. * theta) -
                                    0.01168 * std::cos(3. * theta)) /
                                   kSpectrumSize);
        }
        return w;
    }();
    return window;
}

// Work buffers of the user-interface thread: a block and the transform's scratch.
struct Work
{
    explicit Work(int32_t size)
        : setup(fft::Setup::get(size, fft::Kind::Real)), block(static_cast<size_t>(size)),
          scratch(setup ? setup->workFloatCount() : 0)
    {}
    const fft::Setup* setup;
    fft::AlignedBuffer block;
    fft::AlignedBuffer scratch;
};

Work& work(int32_t size)
{
    if (size == kImpulseLength) {
        static Work impulse(kImpulseLength);
        return impulse;
    }
    static Work spectrum(kSpectrumSize);
    return spectrum;
}

float binAt(const float* values, int32_t count, int64_t index)
{
    return values[std::clamp<int64_t>(index, 0, count - 1)];
}

}  // namespace

float averageBinRange(double a, double b, int32_t count, const float* values)
{
    if (count < 1 || !std::isfinite(a) || !std::isfinite(b))
        return 0.f;
    // A span of one bin or more is averaged, with the end bins weighted by the part covered: 2.25
    // to 4.5 gives (0.75 * v2 + v3 + 0.5 * v4) / 2.25.
    if (b - a >= 1.) {
        const auto first = static_cast<int64_t>(std::floor(a));
        const auto last = static_cast<int64_t>(std::floor(b));
        double sum = 0.;
        if (b > static_cast<double>(first))
            sum += (static_cast<double>(first) + 1. - a) * binAt(values, count, first);
        for (int64_t k = first + 1; k < last; ++k)
            sum += binAt(values, count, k);
        sum += (b - static_cast<double>(last)) * binAt(values, count, last);
        return static_cast<float>(sum / (b - a));
    }
    // A narrower span takes the cubic through four neighbouring bins at its midpoint. For 5.2 to
    // 5.6, m = 5.4, d = 4 and t = 1.4, between y1 and y2. Near either end d is held so that the
    // four bins stay in range.
    const double m = (a + b) / 2.;
    auto d = static_cast<int64_t>(std::floor(m)) - 1;
    d = std::max<int64_t>(std::min<int64_t>(d, count - 4), 0);
    const double t = m - static_cast<double>(d);
    const double y0 = binAt(values, count, d);
    const double y1 = binAt(values, count, d + 1);
    const double y2 = binAt(values, count, d + 2);
    const double y3 = binAt(values, count, d + 3);
    return static_cast<float>(-y0 * (t - 1.) * (t - 2.) * (t - 3.) / 6. + y1 * t * (t - 2.) * (t - 3.) / 2. -
                              y2 * t * (t - 1.) * (t - 3.) / 2. + y3 * t * (t - 1.) * (t - 2.) / 6.);
}

void resampleOntoAxis(const float* values, int32_t count, double start, float* out, int32_t n)
{
    if (n < 1)
        return;
    // Each point starts where the previous one ended, so n points cover start to start *
    // kAxisRatio without gaps.
    const double ratio = std::pow(kAxisRatio, 1. / n);
    for (int32_t j = 0; j < n; ++j) {
        const double end = start * ratio;
        out[j] = averageBinRange(start, end, count, values);
        start = end;
    }
}

void responseFromImpulse(const float* impulse, bool phase, float* out, int32_t n)
{
    Work& w = work(kImpulseLength);
    if (!w.setup)
        return;
    float* block = w.block.data();
    // The weight falls in a line from 1 at the first sample towards 0, so a tail cut off by the
    // block length does not end in a step.
    for (int32_t i = 0; i < kImpulseLength; ++i)
        block[i] = impulse[i] * (1.f - static_cast<float>(i) / kImpulseLength);
    w.setup->transformOrdered(block, block, w.scratch.data(), fft::Direction::Forward);
    // The loop reads slot 1 as the imaginary part of bin 0, which is zero for a real signal.
    block[1] = 0.f;
    // Bin i's value replaces block[i]; its parts sit at 2i and 2i + 1, read before that.
    for (int32_t i = 0; i < kImpulseLength / 2; ++i) {
        const float re = block[2 * i];
        const float im = block[2 * i + 1];
        if (phase) {
            block[i] = static_cast<float>(std::atan2(im, re) / std::numbers::pi);
        } else {
            const double p = static_cast<double>(re) * re + static_cast<double>(im) * im;
            // One unit is 40 dB: ten times the amplitude gives 0.25 * log10(100) = 0.5 more. Zero
            // power has no logarithm and becomes -4, or -160 dB.
            block[i] = p == 0. ? -4.f : static_cast<float>(0.25 * std::log10(64. * p));
        }
    }
    // 88,200 / 4096 Hz in bins of 80,000 / 16,384 Hz.
    resampleOntoAxis(block, kImpulseLength / 2, 4.41, out, n);
}

SpectrumHistory::SpectrumHistory()
{
    clear();
}

void SpectrumHistory::clear()
{
    for (auto& channel : rows_)
        for (auto& row : channel)
            row.fill(0.f);
    row_ = 0;
}

void SpectrumHistory::compute(const float* ring, int32_t writeIndex, int32_t channel, double captureRate,
                              std::vector<float>& out)
{
    out.assign(kSpectrumPoints, kNoSpectrumData);
    channel &= 1;
    Work& w = work(kSpectrumSize);
    if (!w.setup || !ring || !(captureRate > 0.) || !std::isfinite(captureRate))
        return;
    // The newest kSpectrumSize values in time order.
    const int32_t write = writeIndex & (kRingSize - 1);
    const auto& window = spectrumWindow();
    float* block = w.block.data();
    for (int32_t i = 0; i < kSpectrumSize; ++i) {
        // The mask wraps negative indices to the end of the ring, which requires kRingSize to be a
        // power of two.
        const int32_t at = (write - kSpectrumSize + i) & (kRingSize - 1);
        block[i] = ring[at] * window[static_cast<size_t>(i)];
    }
    w.setup->transformOrdered(block, block, w.scratch.data(), fft::Direction::Forward);
    auto& rows = rows_[static_cast<size_t>(channel)];
    auto& row = rows[static_cast<size_t>(row_)];
    // The mean of the three frames' dB values replaces block[k]; bin k's parts sit at 2k, 2k + 1.
    block[0] = 0.f;
    for (int32_t k = 1; k < kSpectrumBins; ++k) {
        const double re = block[2 * k];
        const double im = block[2 * k + 1];
        const double p = re * re + im * im;
        // Each row stores a third of the dB value, so adding the three gives their mean: p = 1e-6
        // in each frame stores -20 three times and sums to -60.
        row[static_cast<size_t>(k)] = p == 0. ? -200.f : static_cast<float>(10. / 3. * std::log10(p));
        block[k] = rows[0][static_cast<size_t>(k)] + rows[1][static_cast<size_t>(k)] +
                   rows[2][static_cast<size_t>(k)];
    }
    // Both channels write to the same row index, so it moves on only after channel 1.
    if (channel == 1)
        row_ = (row_ + 1) % 3;
    resampleOntoAxis(block, kSpectrumBins, 88200. / captureRate, out.data(), kSpectrumPoints);
}

}  // namespace filter_response
