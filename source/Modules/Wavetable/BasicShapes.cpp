/*
 * Builds one cycle of a waveform by filling an FFT spectrum with the shape's harmonic amplitudes
 * and transforming it back, so nothing above the requested harmonic enters the sum. Both public
 * functions take their amplitudes from harmonicOf, one for synthesis and one for magnitudes alone.
 * The amplitudes come from formulas, except the rounded square's, which are measured by a forward
 * FFT on first use and then kept for the life of the process.
 */
#include "source/Modules/Wavetable/BasicShapes.h"

#include "sdk/fft/Fft.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRoundRectLength = 4096;
constexpr double kRoundRectDrive = 3.0;

// n & (n - 1) clears the lowest set bit: 16 & 15 is 0, but 12 & 11 leaves 8. The n > 0 test keeps
// 0 out.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The complex amplitude (cosine part, sine part) of harmonic k of the ideal shape.
struct Harmonic
{
    double cosine = 0.0;
    double sine = 0.0;
};

// tanh(3 sin x) is odd and half-wave symmetric: only odd sine terms, measured once.
const std::vector<double>& roundRectSeries()
{
    static const std::vector<double> series = [] {
        const fft::Setup* setup = fft::Setup::get(kRoundRectLength, fft::Kind::Real);
        fft::AlignedBuffer time(kRoundRectLength), spectrum(kRoundRectLength), work(setup->workFloatCount());
        for (int t = 0; t < kRoundRectLength; ++t)
            time[size_t(t)] = float(std::tanh(kRoundRectDrive * std::sin(2.0 * kPi * t / kRoundRectLength)) /
                                    std::tanh(kRoundRectDrive));
        setup->transformOrdered(time.data(), spectrum.data(), work.data(), fft::Direction::Forward);
        std::vector<double> sines(kRoundRectLength / 2, 0.0);
        // A sine of amplitude a gives an imaginary part of -a * length / 2 in the unscaled forward
        // transform, hence the factor -2 / length. Even entries stay exactly 0.
        for (int k = 1; k < kRoundRectLength / 2; k += 2)
            sines[size_t(k)] = -2.0 * spectrum[size_t(2 * k + 1)] / kRoundRectLength;
        return sines;
    }();
    return series;
}

Harmonic harmonicOf(BasicShape shape, int k)
{
    const bool odd = (k & 1) != 0;
    switch (shape) {
    case BasicShape::Sine:
        return {0.0, k == 1 ? 1.0 : 0.0};
    case BasicShape::RoundRect: {
        const auto& series = roundRectSeries();
        return {0.0, k < int(series.size()) ? series[size_t(k)] : 0.0};
    }
    case BasicShape::Triangle:
        return {0.0, odd ? 8.0 / (kPi * kPi * k * k) * (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) : 0.0};
    case BasicShape::Saw:
        // The alternating sign puts the ramp's zero crossing at phase 0 and its jump at half the
        // cycle.
        return {0.0, 2.0 / (kPi * k) * (odd ? 1.0 : -1.0)};
    case BasicShape::Square:
        return {0.0, odd ? 4.0 / (kPi * k) : 0.0};
    case BasicShape::Pulse:
        // Cosine terms centre the high quarter on phase 0. At k = 4 the sine is sin(pi), so every
        // fourth harmonic vanishes.
        return {4.0 / (kPi * k) * std::sin(kPi * k * 0.25), 0.0};
    default:
        return {};
    }
}

}  // namespace

double basicShapeHarmonic(BasicShape shape, int k)
{
    if (k < 1)
        return 0.0;
    const Harmonic h = harmonicOf(shape, k);
    return std::hypot(h.cosine, h.sine);
}

bool renderBasicShape(BasicShape shape, float* out, int length, int maxHarmonic)
{
    if (!out || !isPowerOfTwo(length) || length < 8 || length > 16384 || shape < BasicShape::Sine ||
        shape >= BasicShape::Count)
        return false;
    const fft::Setup* setup = fft::Setup::get(length, fft::Kind::Real);
    if (!setup)
        return false;
    // Stays below the Nyquist bin: length 8 allows harmonics 1 to 3. A request of 0 or less still
    // gives the fundamental.
    const int top = std::clamp(maxHarmonic, 1, length / 2 - 1);
    fft::AlignedBuffer spectrum{size_t(length)}, time{size_t(length)}, work{setup->workFloatCount()};
    // Ordered layout: x[t] = sum of 2 (re cos - im sin) over the bins, so a sine of amplitude a
    // is im = -a / 2 and a cosine re = a / 2.
    for (int k = 1; k <= top; ++k) {
        const Harmonic h = harmonicOf(shape, k);
        spectrum[size_t(2 * k)] = float(h.cosine * 0.5);
        spectrum[size_t(2 * k + 1)] = float(-h.sine * 0.5);
    }
    setup->transformOrdered(spectrum.data(), time.data(), work.data(), fft::Direction::Backward);
    float peak = 0.0f;
    for (int t = 0; t < length; ++t)
        peak = std::max(peak, std::fabs(time[size_t(t)]));
    // An all-zero cycle stays silent instead of dividing by zero. The clamp below catches a
    // product that rounds just past 1.
    const float gain = peak > 0.0f ? 1.0f / peak : 0.0f;
    for (int t = 0; t < length; ++t)
        out[t] = std::clamp(time[size_t(t)] * gain, -1.0f, 1.0f);
    return true;
}
