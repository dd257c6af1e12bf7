/*
 * Turns one frame of samples into a power spectrum whose peaks stand where the warps would put
 * partials. computeOverlaySpectrum windows and transforms the frame in place, applies limits and
 * warps to the complex bins and takes their power; smoothPower and findPeaks then pick the peaks,
 * and remapPeaks resamples the power around their moved positions into the caller's array. The
 * intermediate results live in the scratch object and are overwritten by the next call, so one
 * scratch can serve only one computation at a time.
 */
#include "source/GUI/Views/OverlaySpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace overlay_spectrum {

constexpr int32_t kBins = SpectralFFT::kBins;
constexpr int32_t kSize = SpectralFFT::kSize;

// Two rounds of a backward then a forward pass of s += (v - s) / 3, s carried over throughout.
void smoothPower(const float* power, float* smoothed)
{
    std::memcpy(smoothed, power, sizeof(float) * kBins);
    // The first backward pass starts from 0: a lone 9 among zeros becomes 3 at its own bin, then 2
    // and 1.33 in the bins below. A later pass starts at the bin where the one before it stopped,
    // so that bin keeps its value.
    float s = 0.0f;
    for (int32_t round = 0; round < 2; ++round) {
        for (int32_t k = kBins - 1; k >= 0; --k)
            smoothed[k] = s = s + (smoothed[k] - s) / 3.0f;
        for (int32_t k = 0; k < kBins; ++k)
            smoothed[k] = s = s + (smoothed[k] - s) / 3.0f;
    }
}

// Runs of bins above the smoothed copy, each a peak at its power-weighted mean bin.
int32_t findPeaks(const float* power, const float* smoothed, spectral::Partial* peaks, int32_t capacity)
{
    int32_t count = 0;
    // k advances inside the body. When the capacity runs out, the peaks of the higher bins are the
    // ones left out.
    for (int32_t k = 0; k < kBins && count < capacity;) {
        // The negated comparison also skips a NaN, which would otherwise get past a plain "<="
        // test.
        if (!(power[k] > smoothed[k])) {
            ++k;
            continue;
        }
        double sum = 0.0, moment = 0.0;
        while (k < kBins && power[k] > smoothed[k]) {
            sum += power[k];
            moment += double(k) * power[k];
            ++k;
        }
        // Bins 10 and 11 with powers 1 and 3 give 43 / 4 = 10.75. The fallback, the last bin of
        // the run, avoids a division by zero.
        const double index = sum > 0.0 ? moment / sum : double(k - 1);
        peaks[count].position = float(index);
        // The half bin added here is taken off again in computeOverlaySpectrum once the warps have
        // changed the frequency.
        peaks[count].frequency = float((index + 0.5) / kSize);
        ++count;
        ++k;  // the bin that ended the run
    }
    return count;
}

// Interpolates linearly between the two nearest bins. Bins outside the array count as 0, so the
// power fades out over one bin at either end.
float powerAt(const float* power, double position)
{
    const double f = std::floor(position);
    // Tested before the conversion to an integer, so that far positions and NaN never reach it.
    if (!(f > -2.0 && f < kBins + 1.0))
        return 0.0f;
    const auto i = int32_t(f);
    const auto at = [power](int32_t j) { return j >= 0 && j < kBins ? power[j] : 0.0f; };
    const double t = position - f;
    return float(at(i) + (at(i + 1) - at(i)) * t);
}

// Output bin b takes the power at b + its offset: the offset of the peak below b's moved
// position, blended smoothly between neighbouring peaks (with the slope as gain).
void remapPeaks(const float* power, const spectral::Partial* peaks, int32_t count, float* out)
{
    if (count == 0) {
        std::memcpy(out, power, sizeof(float) * kBins);
        return;
    }
    const auto ceilBin = [](double w) { return std::clamp(int32_t(std::ceil(w)), 0, kBins); };
    const auto put = [&](int32_t b, double source, double gain) {
        // Where the offset falls steeply the slope turns negative, and the power is held at 0
        // instead.
        out[b] = float(std::max(gain, 0.0) * powerAt(power, source));
    };
    // b runs on through the three stages and never steps back, so each output bin is written once
    // even if the moved peaks are out of order.
    int32_t b = 0;
    for (const int32_t end = ceilBin(peaks[0].moved); b < end; ++b)
        put(b, b + double(peaks[0].shift), 1.0);
    for (int32_t p = 0; p + 1 < count; ++p) {
        const double w0 = peaks[p].moved, w1 = peaks[p + 1].moved;
        const double o0 = peaks[p].shift, d = double(peaks[p + 1].shift) - o0;
        const int32_t end = ceilBin(w1);
        b = std::max(ceilBin(w0), b);
        // Two peaks that landed on one spot or changed places leave no interval to divide by.
        if (!(w1 - w0 > 0.0)) {
            for (; b < end; ++b)
                put(b, b + o0, 1.0);
            continue;
        }
        // With peaks moved to 100 and 200 and offsets 0 and 10, bin 150 has t = 0.5, reads from
        // 155 and gets the gain 1 + 15 / 100 = 1.15.
        for (; b < end; ++b) {
            const double t = (b - w0) / (w1 - w0);
            put(b, b + o0 + d * t * t * (3.0 - 2.0 * t), 1.0 + 6.0 * d * t * (1.0 - t) / (w1 - w0));
        }
    }
    const double last = peaks[count - 1].shift;
    for (b = std::max(ceilBin(peaks[count - 1].moved), b); b < kBins; ++b)
        put(b, b + last, 1.0);
}

}  // namespace overlay_spectrum

OverlaySpectrumScratch::OverlaySpectrumScratch()
    : frame(SpectralFFT::kSize), work(SpectralFFT::kSize), power(SpectralFFT::kBins),
      previous(SpectralFFT::kSize), smoothed(SpectralFFT::kBins)
{}

void computeOverlaySpectrum(float* out, int64_t start, const float* samples, int64_t length,
                            OverlaySpectrumScratch& scratch, const OverlaySpectrumSettings& settings)
{
    namespace os = overlay_spectrum;
    const float* window = SpectralTables::instance().kaiser;
    float* frame = scratch.frame.data();
    for (int32_t k = 0; k < os::kSize; ++k) {
        // 64 bits wide, as a frame may start before the first sample or run past the last; a null
        // `samples` gives a silent frame.
        const int64_t i = start + k;
        frame[k] = samples && i >= 0 && i < length ? samples[i] * window[k] : 0.0f;
    }
    scratch.transform.forward(frame, frame);
    const int32_t lo = std::clamp(settings.loBin, 0, os::kBins);
    const int32_t hi = std::clamp(settings.hiBin, 0, os::kBins);
    if (!settings.limitsAfterWarps)
        spectral::applyBandLimits(frame, lo, hi, settings.smoothLimits, 2);
    std::array<float, 2> amounts{};
    for (size_t w = 0; w < 2; ++w) {
        const int32_t mode = settings.warpMode[w];
        // Kept for warpPartials below, so that the peaks are moved by the same shaped amount as
        // the bins.
        amounts[w] = spectral::shapedWarpAmount(mode, settings.warpAmount[w]);
        // Cleared before each of the two warps, so neither sees a spectrum left by an earlier
        // call.
        std::memset(scratch.previous.data(), 0, sizeof(float) * os::kSize);
        spectral::spectralWarp(frame, scratch.work.data(), mode, amounts[w], settings.warpVariation[w],
                               scratch.previous.data());
    }
    float* power = scratch.power.data();
    for (int32_t k = 0; k < os::kBins; ++k)
        power[k] = frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];

    float* smoothed = scratch.smoothed.data();
    os::smoothPower(power, smoothed);
    spectral::Partial* peaks = scratch.peaks.data();
    const int32_t count = os::findPeaks(power, smoothed, peaks, int32_t(scratch.peaks.size()));
    // The smoothed copy is no longer needed once the peaks are found, so its array is lent out
    // here.
    for (size_t w = 0; w < 2; ++w)
        spectral::warpPartials(settings.warpMode[w], amounts[w], settings.warpVariation[w], peaks, count,
                               smoothed);
    for (int32_t p = 0; p < count; ++p) {
        // A peak at 10.75 whose frequency doubles moves to 22.5 - 0.5 = 22 and gets the shift
        // -11.25, so output bin 22 reads from 10.75.
        peaks[p].moved = float(double(os::kSize) * peaks[p].frequency - 0.5);
        peaks[p].shift = peaks[p].position - peaks[p].moved;
    }
    os::remapPeaks(power, peaks, count, out);
    // `out` holds one power value per bin, hence the 1 where the complex bins above took a 2.
    if (settings.limitsAfterWarps)
        spectral::applyBandLimits(out, lo, hi, settings.smoothLimits, 1);
    if (settings.filterTable)
        spectral::spectralFrameShape(out, settings.filterTable, settings.filterShift, settings.filterWet, 1);
}
