/*
 * Finds the period of a signal in two ways that share one refinement. estimate() turns the
 * autocorrelation that correlate() leaves in buffer_ into a normalised score per lag and takes the
 * first strong peak. estimateFromSpectrum() guesses the fundamental from summed harmonics, then
 * gives estimate() a narrow lag range around it. The correlation overwrites buffer_ and work_, so
 * one object cannot serve two calls at once.
 */
#include "source/Modules/Wavetable/PeriodEstimator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPeakRatio = 0.9;   // a maximum this close to the highest one wins when earlier
constexpr double kMinClarity = 0.5;  // below this the signal has no usable period
constexpr int kMaxWindow = 1 << 17;  // analysed samples at most

// Callers pass at most 262,144, far below the point where doubling an int would overflow.
int powerOfTwoAtLeast(int64_t n)
{
    int size = 2;
    while (size < n)
        size <<= 1;
    return size;
}

}  // namespace

// buffer_[tau] = sum x[j] x[j + tau] for tau < length.
bool PeriodEstimator::correlate(const float* signal, int length)
{
    // Zero padding to at least twice the length keeps the circular correlation from wrapping
    // round: 1,000 samples use 2,048 points.
    const int size = powerOfTwoAtLeast(int64_t(length) * 2);
    const fft::Setup* setup = fft::Setup::get(size, fft::Kind::Real);
    if (!setup)
        return false;
    if (size != size_) {
        buffer_.resize(size_t(size));
        work_.resize(setup->workFloatCount());
        size_ = size;
    }
    std::fill(buffer_.data(), buffer_.data() + size, 0.0f);
    std::copy(signal, signal + length, buffer_.data());
    setup->transformOrdered(buffer_.data(), buffer_.data(), work_.data(), fft::Direction::Forward);
    float* s = buffer_.data();
    // The first two floats are the purely real DC and Nyquist bins, not a complex pair, so each is
    // squared alone.
    s[0] = s[0] * s[0];
    s[1] = s[1] * s[1];
    for (int k = 1; k < size / 2; ++k) {
        const float re = s[2 * k], im = s[2 * k + 1];
        s[2 * k] = re * re + im * im;
        s[2 * k + 1] = 0.0f;
    }
    setup->transformOrdered(s, s, work_.data(), fft::Direction::Backward);
    const float scale = 1.0f / float(size);
    for (int i = 0; i < length; ++i)
        s[i] *= scale;
    return true;
}

double PeriodEstimator::estimate(const float* signal, int64_t length64, int minPeriod, int maxPeriod)
{
    const int length = int(std::min<int64_t>(length64, kMaxWindow));
    minPeriod = std::max(minPeriod, kMinPeriod);
    // Half the length keeps r[maxPeriod + 1] inside the computed lags and leaves about half the
    // signal overlapping at the longest one.
    maxPeriod = std::min({maxPeriod, kMaxPeriod, length / 2});
    if (maxPeriod <= minPeriod || !correlate(signal, length))
        return 0.0;
    const float* r = buffer_.data();
    // m[tau] = sum over the overlap of x[j]^2 + x[j + tau]^2, kept up to date as tau grows.
    std::vector<double> nsdf(size_t(maxPeriod) + 2, 0.0);
    // At lag 0 both sums equal the signal's energy. Each further lag drops one sample from either
    // end: with length 4, lag 1 drops x[0] and x[3].
    double m = 2.0 * double(r[0]);
    if (m <= 1e-12)
        return 0.0;
    for (int tau = 0; tau <= maxPeriod + 1; ++tau) {
        if (tau > 0) {
            const double a = signal[tau - 1], b = signal[length - tau];
            m -= a * a + b * b;
        }
        nsdf[size_t(tau)] = m > 1e-12 ? 2.0 * double(r[tau]) / m : 0.0;
    }
    // The maxima of the positive lobes after the first descent below zero.
    std::vector<int> peaks;
    int tau = 1;
    // The lobe around lag 0 is the signal matching itself, so it is skipped. If the score never
    // falls to zero, no peak is found and the answer is 0.
    while (tau <= maxPeriod && nsdf[size_t(tau)] > 0.0)
        ++tau;
    double highest = 0.0;
    while (tau <= maxPeriod) {
        while (tau <= maxPeriod && nsdf[size_t(tau)] <= 0.0)
            ++tau;
        int best = -1;
        while (tau <= maxPeriod + 1 && nsdf[size_t(tau)] > 0.0) {
            if (tau >= minPeriod && tau <= maxPeriod && (best < 0 || nsdf[size_t(tau)] > nsdf[size_t(best)]))
                best = tau;
            ++tau;
        }
        if (best > 0) {
            peaks.push_back(best);
            highest = std::max(highest, nsdf[size_t(best)]);
        }
    }
    if (highest < kMinClarity)
        return 0.0;
    // With peaks of 0.93 at lag 100 and 0.97 at lag 200 the bar is 0.873, so 100 wins over its
    // multiple.
    for (int peak : peaks) {
        if (nsdf[size_t(peak)] < kPeakRatio * highest)
            continue;
        const double a = nsdf[size_t(peak - 1)], b = nsdf[size_t(peak)], c = nsdf[size_t(peak + 1)];
        const double curvature = a - 2.0 * b + c;
        // Vertex of the parabola through the three points: scores 0.8, 1.0 and 0.9 give a
        // curvature of -0.3 and a shift of about +0.17. The clamp matters when the peak sits on
        // the edge of the range and is no true maximum.
        const double shift = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        return double(peak) + shift;
    }
    return 0.0;
}

double PeriodEstimator::estimateFromSpectrum(const float* signal, int64_t length64, double sampleRate)
{
    const int length = int(std::min<int64_t>(length64, kMaxWindow / 2));
    if (length < 2 * kMinPeriod || sampleRate <= 0.0)
        return 0.0;
    const int size = powerOfTwoAtLeast(length);
    const fft::Setup* setup = fft::Setup::get(size, fft::Kind::Real);
    if (!setup)
        return 0.0;
    fft::AlignedBuffer spectrum{size_t(size)}, work{setup->workFloatCount()};
    const double step = 2.0 * M_PI / double(length);
    for (int i = 0; i < length; ++i)
        spectrum[size_t(i)] = signal[i] * float(0.5 - 0.5 * std::cos(step * i));
    setup->transformOrdered(spectrum.data(), spectrum.data(), work.data(), fft::Direction::Forward);
    const int bins = size / 2;
    std::vector<double> magnitude(size_t(bins), 0.0);
    for (int k = 1; k < bins; ++k)
        magnitude[size_t(k)] = std::hypot(spectrum[size_t(2 * k)], spectrum[size_t(2 * k + 1)]);
    // Harmonic sum over the first harmonics, each weighted down a little, for fundamentals whose
    // period lies in the usable range.
    constexpr int kHarmonics = 8;
    const double binHz = sampleRate / double(size);
    const int lowest = std::max(1, int(std::floor(sampleRate / kMaxPeriod / binHz)));
    // The first bound keeps bin + 1 of the eighth harmonic inside the magnitude array.
    const int highest = std::min((bins - 2) / kHarmonics, int(std::ceil(sampleRate / kMinPeriod / binHz)));
    double bestScore = 0.0;
    int bestBin = 0;
    for (int k = lowest; k <= highest; ++k) {
        double score = 0.0;
        for (int h = 1; h <= kHarmonics; ++h) {
            const int bin = k * h;
            // A harmonic rarely falls exactly on k * h, so the strongest of three neighbouring
            // bins counts.
            score +=
                std::max({magnitude[size_t(bin - 1)], magnitude[size_t(bin)], magnitude[size_t(bin + 1)]}) /
                (1.0 + 0.1 * h);
        }
        // The small margin lets the lower bin keep a near tie.
        if (score > bestScore * 1.0001) {
            bestScore = score;
            bestBin = k;
        }
    }
    if (bestBin == 0)
        return 0.0;
    // At 48,000 Hz with 65,536 points, bin 100 gives 655.36 samples, and the search below covers
    // lags 589 to 721.
    const double period = sampleRate / (double(bestBin) * binHz);
    // The spectrum is only as fine as its bins: the difference function places the period.
    const int from = int(std::floor(period * 0.9)), to = int(std::ceil(period * 1.1));
    const double refined = estimate(signal, length64, from, to);
    return refined > 0.0 ? refined : period;
}
