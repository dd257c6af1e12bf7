/*
 * Turns four blended pole-zero sets into a chain of second-order sections with one overall gain,
 * and runs audio through it. updateCoefficients reads the sets through the stored pointers, writes
 * the section coefficients, folds each section's normalising factor into the gain and lists the
 * sections in use. processBlock then applies the gain and runs the listed sections one after
 * another. getResponse evaluates the same coefficients on the unit circle, so it describes
 * whatever the last update produced. New sets or settings therefore have no effect on sound or
 * curve until the coefficients are updated again.
 */
#include "VellFilterPZ.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinPoleRadius = 1.0e-3;
// A section's normalising gain is kept within +-60 dB.
constexpr double kMaxSectionGain = 1.0e3;

// Hz of a normalised frequency: 8 x 2500^value.
double hzOf(double value)
{
    // 0 gives 8 Hz, 0.5 gives 400 Hz and 1 gives 20 kHz, so adding a constant to the value
    // multiplies the frequency by a fixed ratio.
    return 8.0 * std::exp(7.824046010856292 * value);  // ln 2500
}

// Q of a normalised Q: 0.05 at 0, 0.5 at 0.5, 5 at 1.
double qOf(double value)
{
    return 0.5 * std::exp(4.605170185988092 * (value - 0.5));  // 10^(2 (value - 0.5))
}

// The pole or zero pair of a frequency and Q: radius and angle.
struct Pair
{
    double radius;
    double angle;
};

Pair pairOf(double hz, double q, double rate)
{
    const double f = std::clamp(hz, 1.0, 0.49 * rate);
    const double radius = std::clamp(std::exp(-kPi * f / (std::max(q, 1.0e-3) * rate)), kMinPoleRadius,
                                     VellFilterPZ::kMaxPoleRadius);
    return {radius, 2.0 * kPi * f / rate};
}

std::complex<double> polynomialAt(double c1, double c0, std::complex<double> z)
{
    return z * z + c1 * z + c0;
}

// The values of one section interpolated between the four sets.
struct SectionValues
{
    double fz, qz, fp, qp;
};

}  // namespace

// Every source starts at the default set, so updateCoefficients can dereference all four pointers
// without a null check.
VellFilterPZ::VellFilterPZ()
{
    for (auto& source : sources_)
        source = &getDefaultPZData();
}

void VellFilterPZ::attachSource(const VellFilterPZData* set, int index)
{
    if (set && index >= 0 && index < VellFilterPZData::kNumSets)
        sources_[index] = set;
}

// The argument must point to kNumSets consecutive sets, because all of them are attached by index.
void VellFilterPZ::attachPZSets(const VellFilterPZData* sets)
{
    if (!sets)
        return;
    for (int i = 0; i < VellFilterPZData::kNumSets; ++i)
        attachSource(&sets[i], i);
}

// The frequency argument is unused: the shift works on the normalised cutoff from the settings.
void VellFilterPZ::updateCoefficients(const FilterSettings& settings, double, double rate)
{
    const double x = std::clamp(settings.x, 0.0, 1.0), y = std::clamp(settings.y, 0.0, 1.0);
    // The weights sum to 1 and follow the corner order of sources_. For x 0.25 and y 0.5 they are
    // 0.375, 0.125, 0.375 and 0.125.
    const double w[4] = {(1.0 - x) * (1.0 - y), x * (1.0 - y), (1.0 - x) * y, x * y};
    // Section types cannot be blended, so they switch at the middle of the pad; exactly 0.5 counts
    // as the upper side.
    const VellFilterPZData& nearest = *sources_[(x >= 0.5 ? 1 : 0) + (y >= 0.5 ? 2 : 0)];
    auto blend = [&](auto field) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k)
            v += w[k] * static_cast<double>(field(*sources_[k]));
        return v;
    };
    const double cutoff = std::isfinite(settings.cutoff) ? settings.cutoff : 0.5;
    const double shift = cutoff - 0.5;
    const double qShift = std::clamp(settings.resonance, 0.0, 1.0) - 0.5;
    const double setGain = blend([](const VellFilterPZData& d) { return d.gain; });
    // A blended gain of 0.5 gives 1, 1 gives 4 (about 12 dB) and 0 gives silence.
    double overall = 4.0 * setGain * setGain;
    activeCount_ = 0;
    for (int i = 0; i < kSections; ++i) {
        SectionValues v;
        v.fz = blend([i](const VellFilterPZData& d) { return d.fz[i]; });
        v.qz = blend([i](const VellFilterPZData& d) { return d.qz[i]; });
        v.fp = blend([i](const VellFilterPZData& d) { return d.fp[i]; });
        v.qp = blend([i](const VellFilterPZData& d) { return d.qp[i]; });
        const int type = nearest.types[i];
        Section& s = sections_[i];
        if (type < 0 || type >= VellFilterPZData::kNumSectionTypes || type == VellFilterPZData::kBypass) {
            // All-zero coefficients make getResponse skip the section, and leaving it out of
            // active_ makes processBlock skip it. A section in use never looks like this, since
            // its p2 is a squared radius above zero.
            s = Section{};
            continue;
        }
        const Pair pole = pairOf(hzOf(v.fp + shift), qOf(std::clamp(v.qp + qShift, 0.0, 1.0)), rate);
        const double p1 = -2.0 * pole.radius * std::cos(pole.angle), p2 = pole.radius * pole.radius;
        double z1 = 0.0, z2 = 0.0;
        switch (type) {
        case VellFilterPZData::kLPF:
            // A double zero at z = -1 (Nyquist); the high-pass puts it at z = 1 (DC), and the
            // band-pass has one zero at each.
            z1 = 2.0;
            z2 = 1.0;
            break;
        case VellFilterPZData::kHPF:
            z1 = -2.0;
            z2 = 1.0;
            break;
        case VellFilterPZData::kBPF:
            z1 = 0.0;
            z2 = -1.0;
            break;
        case VellFilterPZData::kNotch:
            // The zeros lie on the unit circle at the pole angle, which cancels that frequency
            // completely.
            z1 = -2.0 * std::cos(pole.angle);
            z2 = 1.0;
            break;
        case VellFilterPZData::kAPF:
            // The zeros are the reciprocals of the poles, which makes the magnitude 1 / p2 at
            // every frequency until the normalisation below scales it.
            z1 = p1 / p2;
            z2 = 1.0 / p2;
            break;
        case VellFilterPZData::kBell: {
            // The zero shares the pole's frequency, and its Q moves against resonance. With both
            // stored Qs at 0.5, resonance 0.5 makes zero and pole cancel, while 0.75 gives a pole
            // Q of about 1.58 against a zero Q of about 0.16.
            const Pair zero = pairOf(hzOf(v.fp + shift), qOf(std::clamp(v.qz - qShift, 0.0, 1.0)), rate);
            z1 = -2.0 * zero.radius * std::cos(zero.angle);
            z2 = zero.radius * zero.radius;
            break;
        }
        default: {  // Free
            // A free zero has its own frequency, which follows the cutoff, but resonance leaves
            // its Q alone.
            const Pair zero = pairOf(hzOf(v.fz + shift), qOf(v.qz), rate);
            z1 = -2.0 * zero.radius * std::cos(zero.angle);
            z2 = zero.radius * zero.radius;
            break;
        }
        }
        s = Section{static_cast<float>(p1), static_cast<float>(p2), static_cast<float>(z1),
                    static_cast<float>(z2)};
        // Unity gain where the section passes: Nyquist for the high-pass, the centre for the
        // band-pass and the allpass, DC for the rest.
        std::complex<double> at(1.0, 0.0);
        if (type == VellFilterPZData::kHPF)
            at = -1.0;
        else if (type == VellFilterPZData::kBPF || type == VellFilterPZData::kAPF)
            at = std::polar(1.0, pole.angle);
        // Measured on the coefficients already rounded to float, so that the gain matches the
        // section that runs.
        const double num = std::abs(polynomialAt(s.z1, s.z2, at)),
                     den = std::abs(polynomialAt(s.p1, s.p2, at));
        overall *= num > 0.0 ? std::clamp(den / num, 1.0 / kMaxSectionGain, kMaxSectionGain) : 1.0;
        active_[activeCount_++] = i;
    }
    gain_ = static_cast<float>(overall);
}

void VellFilterPZ::processBlock(float* buffer, int count)
{
    const double g = gain_;
    for (int i = 0; i < count; ++i)
        buffer[i] = static_cast<float>(g * buffer[i]);
    for (int a = 0; a < activeCount_; ++a) {
        const int k = active_[a];
        const double p1 = sections_[k].p1, p2 = sections_[k].p2, z1 = sections_[k].z1, z2 = sections_[k].z2;
        double s1 = state_[k][0], s2 = state_[k][1];
        for (int i = 0; i < count; ++i) {
            const double x = buffer[i];
            // Transposed direct form II with a leading coefficient of 1: y must be formed from the
            // old s1 before either state is overwritten, and s1 must take the old s2.
            const double y = x + s1;
            s1 = z1 * x - p1 * y + s2;
            s2 = z2 * x - p2 * y;
            buffer[i] = static_cast<float>(y);
        }
        state_[k][0] = s1;
        state_[k][1] = s2;
    }
}

void VellFilterPZ::resetState()
{
    for (auto& s : state_)
        s[0] = s[1] = 0.0;
}

void VellFilterPZ::flushTinyState()
{
    // Covers the sections not in use as well, whose state is kept between blocks.
    for (auto& s : state_)
        for (double& v : s)
            if (std::fabs(v) < 1.0e-30)
                v = 0.0;
}

double VellFilterPZ::getResponse(double hz, bool phase) const
{
    const double omega = 2.0 * kPi * hz / static_cast<double>(getSampleRate());
    const double s = std::sin(omega), c = std::cos(omega);
    double re = gain_, im = 0.0;
    for (const Section& section : sections_) {
        const double p1 = section.p1, p2 = section.p2, z1 = section.z1, z2 = section.z2;
        if (p1 == 0.0 && p2 == 0.0 && z1 == 0.0 && z2 == 0.0)
            continue;
        // With z = exp(i omega), nRe and nIm hold the pole polynomial and dRe and dIm the zero
        // polynomial, so the ratio formed below is d / n.
        const double nRe = c * c - s * s + p1 * c + p2, nIm = s * (2.0 * c + p1);
        const double dRe = c * c - s * s + z1 * c + z2, dIm = s * (2.0 * c + z1);
        const double m = std::max(nRe * nRe + nIm * nIm, 1.0e-100);
        const double rRe = (dRe * nRe + dIm * nIm) / m, rIm = (dIm * nRe - dRe * nIm) / m;
        const double hRe = re * rRe - im * rIm;
        im = re * rIm + im * rRe;
        re = hRe;
    }
    if (phase)
        return std::atan2(im, re) * 0.3183098861837907;
    // A quarter of log10 of the squared magnitude equals dB / 40; the floor of 1e-6 is -60 dB,
    // hence -1.5.
    return 0.25 * std::log10(std::max(re * re + im * im, 1.0e-6));
}
