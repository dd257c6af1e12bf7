#include "source/DSP/Resampling/InterpolationKernel.h"

#include "source/DSP/Resampling/MinimaxDesign.h"

#include <cmath>
#include <iterator>

// Design of the kernel.
//
// The kernel's impulse response K(t), |t| <= 8 samples, is a low-pass interpolator with a
// passband flat within +-0.4 % up to 0.45 of the table's sample rate, 0.875 at 0.5, -3 dB near
// 0.53 and a stopband below -120 dB from 0.8 on. Its values at whole-sample distances are fixed
// (kWholeSampleValues). Those values fix the folded response P(f) = sum_d K(d) cos(2 pi f d):
// with the stopband at zero, H(f) + H(1 - f) = P(f), so H(f) must follow P(f) exactly below 0.2.
//
// K is a sum of 24 cosines 0, 0.66/23, ..., 0.66 cycles per sample under a Kaiser window of
// beta 13.5 over the 16 taps (shifted down by its edge value so that K(+-8) = 0). The window's
// spectrum is known in closed form, so the response of each term is exact. The coefficients are
// the weighted minimax fit of: P(f) on [0, 0.2] and 1 on [0.2, 0.45] within 0.004; 0 on
// [0.8, 4] within 1e-6; with the whole-sample values as exact constraints.
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWholeSampleValues[8] = {1.124860397, -0.114620549, 0.088542843, -0.057294744,
                                          0.031020531, -0.013763216, 0.006381218, -0.001108951};
constexpr double kWindowBeta = 13.5;
constexpr int kBasisCount = 24;
constexpr double kHighestBasisFrequency = 0.66;
constexpr double kPassTolerance = 0.004;
constexpr double kStopTolerance = 1e-6;

double besselI0(double x)
{
    return std::cyl_bessel_i(0.0, x);
}

double window(double t)
{
    double x = t / InterpolationKernel::kHalfSpan;
    if (std::abs(x) >= 1.0)
        return 0.0;
    static const double edge = besselI0(kWindowBeta) - 1.0;
    return (besselI0(kWindowBeta * std::sqrt(1.0 - x * x)) - 1.0) / edge;
}

// Fourier transform of the window at frequency f (cycles per sample).
double windowSpectrum(double f)
{
    const double span = 2.0 * InterpolationKernel::kHalfSpan;
    double a = kPi * span * f;
    double kaiser;
    if (a < kWindowBeta) {
        double s = std::sqrt(kWindowBeta * kWindowBeta - a * a);
        kaiser = s > 0.0 ? span * std::sinh(s) / s : span;
    } else {
        double s = std::sqrt(a * a - kWindowBeta * kWindowBeta);
        kaiser = s > 0.0 ? span * std::sin(s) / s : span;
    }
    double box = f == 0.0 ? span : std::sin(kPi * span * f) / (kPi * f);
    return (kaiser - box) / (besselI0(kWindowBeta) - 1.0);
}

double basisFrequency(int j)
{
    return kHighestBasisFrequency * j / (kBasisCount - 1);
}

double foldedResponse(double f)
{
    double p = kWholeSampleValues[0];
    for (int d = 1; d < 8; ++d)
        p += 2.0 * kWholeSampleValues[d] * std::cos(2.0 * kPi * f * d);
    return p;
}

std::vector<double> designCoefficients()
{
    struct Band
    {
        double from, to;
        int points;
        bool followFolded;
        double target, tolerance;
    };
    const Band bands[] = {{0.0, 0.2, 40, true, 0.0, kPassTolerance},
                          {0.2, 0.45, 60, false, 1.0, kPassTolerance},
                          {0.8, 1.2, 200, false, 0.0, kStopTolerance},
                          {1.2, 4.0, 100, false, 0.0, kStopTolerance}};
    int rows = 0;
    for (const Band& b : bands)
        rows += b.points;

    MinimaxProblem problem;
    problem.response = DenseMatrix(rows, kBasisCount);
    int r = 0;
    for (const Band& b : bands) {
        for (int i = 0; i < b.points; ++i, ++r) {
            double f = b.from + (b.to - b.from) * i / (b.points - 1);
            for (int j = 0; j < kBasisCount; ++j)
                problem.response(r, j) =
                    0.5 * (windowSpectrum(f - basisFrequency(j)) + windowSpectrum(f + basisFrequency(j)));
            problem.target.push_back(b.followFolded ? foldedResponse(f) : b.target);
            problem.tolerance.push_back(b.tolerance);
        }
    }
    problem.constraints = DenseMatrix(8, kBasisCount);
    for (int d = 0; d < 8; ++d) {
        for (int j = 0; j < kBasisCount; ++j)
            problem.constraints(d, j) = window(d) * std::cos(2.0 * kPi * basisFrequency(j) * d);
        problem.constraintValues.push_back(kWholeSampleValues[d]);
    }
    problem.iterations = 150;
    return solveMinimax(problem).coefficients;
}

// What designCoefficients() gives, kept so that a process does not solve the fit again (about
// 40 ms); a test checks that the design still gives exactly these.
constexpr double kDesignedCoefficients[kBasisCount] = {
    -0x1.32b7ee3394951p+21, 0x1.1f50d966fcb53p+22, -0x1.d7893683e64b4p+21, 0x1.51271b1f9c84dp+21,
    -0x1.9ff4102bf8c4p+20,  0x1.b378b1afa1a0ap+19, -0x1.786c3c36d4908p+18, 0x1.000b20ede9d66p+17,
    -0x1.f1e17c28b7cap+14,  0x1.0b7313f07f06p+12,  -0x1.96fa3a68ep+0,      0x1.ced64d398p+2,
    -0x1.2cb2bc018p+3,      -0x1.7f6cb3c5cep+5,    0x1.142cb131521p+3,     0x1.36e2eb37638p+5,
    -0x1.29cb06da4p+5,      0x1.a5b40730b6p+3,     0x1.456cbc47bp+1,       -0x1.3f50fd212ep+2,
    0x1.524213d6ep+1,       -0x1.93fe11abcp-1,     0x1.1529f4bap-3,        -0x1.5a1b0bp-7};

}  // namespace

std::vector<double> InterpolationKernel::designBasisCoefficients()
{
    return designCoefficients();
}

std::vector<double> InterpolationKernel::basisCoefficients()
{
    return {std::begin(kDesignedCoefficients), std::end(kDesignedCoefficients)};
}

std::vector<double> InterpolationKernel::designImpulse()
{
    const double* a = kDesignedCoefficients;
    std::vector<double> k(kImpulseLength);
    const int centre = kImpulseLength / 2;
    for (int i = 0; i <= centre; ++i) {
        double t = double(i - centre) / kPhases;
        double sum = 0.0;
        for (int j = 0; j < kBasisCount; ++j)
            sum += a[j] * std::cos(2.0 * kPi * basisFrequency(j) * t);
        double value = sum * window(t);
        k[i] = value;
        if (i > 0 && i < centre)
            k[kImpulseLength - i] = value;  // symmetric about the centre
    }
    // Whole-sample points carry their exact values.
    for (int d = 0; d < 8; ++d) {
        k[centre - d * kPhases] = kWholeSampleValues[d];
        if (d > 0)
            k[centre + d * kPhases] = kWholeSampleValues[d];
    }
    k[0] = 0.0;
    return k;
}

InterpolationKernel::InterpolationKernel()
{
    std::vector<double> k = designImpulse();
    // Walk K from its last element to its first: element e goes to tap 15 - e / 512 of sub-phase
    // e % 512, its slope is the element after it (0 past the end) minus itself.
    double next = 0.0;
    for (int e = kImpulseLength - 1; e >= 0; --e) {
        int phase = e % kPhases;
        int tap = kTaps - 1 - e / kPhases;
        table_[phase * kTaps + tap] = float(k[e]);
        table_[kImpulseLength + phase * kTaps + tap] = float(next - k[e]);
        next = k[e];
    }
}

const InterpolationKernel& InterpolationKernel::instance()
{
    // In the module's own storage (not the heap), so that nothing is left behind when a host
    // unloads the module; its tables need no destruction.
    static const InterpolationKernel kernel;
    return kernel;
}
