/*
 * Computes the power response of a nonlinear filter's linear part by probing it. setCoefficients
 * takes g and k from the effect's own filter class and derives the output mix; magnitudeAt then
 * feeds unit states and a unit input through linearSVFStep to read off its matrices, and solves
 * them at one point of the unit circle. Call setCoefficients before magnitudeAt, and again after
 * changing the rate, reference or pitch offset.
 */
#include "source/GUI/FX/FilterResponseModel.h"

#include "source/DSP/Effects/MorphingSVF.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using ResponseComplex = std::complex<double>;
using SVFState = std::array<double, 3>;  // low, band, high

// One sample of the filter at small signals: the next state and the output for state s and
// input u.
double linearSVFStep(const FilterResponseModel& m, const SVFState& s, double u, SVFState& next)
{
    // Two half steps run on the same input u. The stored high value s[2] reaches the output mix
    // but not the next state.
    const double g = m.g, k = m.k;
    const double l1 = s[0] + g * s[1];
    const double h1 = u - k * s[1] - l1;
    const double b1 = s[1] + g * h1;
    const double l2 = l1 + g * b1;
    const double h2 = u - k * b1 - l2;
    const double b2 = b1 + g * h2;
    next = {l2, b2, h2};
    const auto mix = [&m](double l, double b, double h) {
        return m.lowPass * l + m.bandPass * b + m.highPass * h;
    };
    // The states before, between and after the half steps are averaged with weights 1/4, 1/2 and
    // 1/4, which add up to 1.
    return 0.25 * mix(s[0], s[1], s[2]) + 0.5 * mix(l1, b1, h1) + 0.25 * mix(l2, b2, h2);
}

}  // namespace

void FilterResponseModel::setCoefficients(float frequency, float bandwidth, float morph)
{
    MorphingSVF filter;
    filter.setSampleRate(rate);
    filter.setReference(reference);
    // The added 0.01 keeps the value above zero at bandwidth 0; bandwidth 0.5 gives 0.26.
    const float resonance = bandwidth * bandwidth + 0.01f;
    filter.setCoefficients(MorphingSVF::kMaxPitch * frequency + pitchOffset, resonance, morph);
    g = filter.g();
    k = filter.k();
    // Neighbouring outputs crossfade: morph 0.25 gives x = 0.5, half low and half band; morph 0.75
    // gives x = 1.5, half band and half high.
    const float x = 2.f * std::fmin(std::fmax(morph, 0.f), 1.f);
    lowPass = std::fmax(0.f, 1.f - x);
    bandPass = x < 1.f ? x : 2.f - x;
    highPass = std::fmax(0.f, x - 1.f);
}

float FilterResponseModel::magnitudeAt(float hz) const
{
    // The state-space form x' = A x + B u, y = C x + D u, read off the linear step.
    double a[3][3];
    SVFState b{}, c{};
    SVFState unit{};
    SVFState next{};
    // With a zero state and unit input the output is D and the next state is B; below, each unit
    // state with zero input yields one column of A and one entry of C.
    const double d = linearSVFStep(*this, unit, 1., next);
    b = next;
    for (int column = 0; column < 3; ++column) {
        SVFState s{};
        s[static_cast<size_t>(column)] = 1.;
        c[static_cast<size_t>(column)] = linearSVFStep(*this, s, 0., next);
        for (int row = 0; row < 3; ++row)
            a[row][column] = next[static_cast<size_t>(row)];
    }
    // H(z) = C (zI - A)^-1 B + D, solved by elimination.
    const ResponseComplex z = std::polar(1., 2. * std::numbers::pi * hz / rate);
    ResponseComplex m[3][4];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            m[row][column] = (row == column ? z : ResponseComplex(0.)) - a[row][column];
        m[row][3] = b[static_cast<size_t>(row)];
    }
    for (int pivot = 0; pivot < 3; ++pivot) {
        // Swapping the largest remaining entry into the pivot row limits rounding error; if even
        // that is practically zero the system has no solution and 0 is returned.
        int best = pivot;
        for (int row = pivot + 1; row < 3; ++row)
            if (std::abs(m[row][pivot]) > std::abs(m[best][pivot]))
                best = row;
        if (std::abs(m[best][pivot]) < 1e-300)
            return 0.f;
        for (int column = 0; column < 4; ++column)
            std::swap(m[pivot][column], m[best][column]);
        for (int row = 0; row < 3; ++row) {
            if (row == pivot)
                continue;
            const ResponseComplex factor = m[row][pivot] / m[pivot][pivot];
            for (int column = pivot; column < 4; ++column)
                m[row][column] -= factor * m[pivot][column];
        }
    }
    // Elimination cleared the entries above and below each pivot, so each unknown is its
    // right-hand side divided by its diagonal entry.
    ResponseComplex response = d;
    for (int row = 0; row < 3; ++row)
        response += c[static_cast<size_t>(row)] * m[row][3] / m[row][row];
    return static_cast<float>(std::norm(response));
}
