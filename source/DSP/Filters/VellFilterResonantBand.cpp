/*
 * Builds band-pass, peak and notch from one structure: each stage outputs its input times 0 or 1
 * plus a weighted band signal. updateCoefficients sets damping and weight, and processBlock runs
 * one or two stages in series. processPairBlock does the same for two filters at once in SIMD
 * lanes, reading and writing the state of both objects.
 */
#include "VellFilterResonantBand.h"

#include "FilterBlocksPair.h"

#include <algorithm>
#include <cmath>

VellFilterResonantBand::VellFilterResonantBand(Kind kind, int stages)
    : kind_(kind), stages_(std::clamp(stages, 1, 2))
{}

double VellFilterResonantBand::peakGainDb(double var)
{
    return 6.0 + 18.0 * std::clamp(var, 0.0, 1.0);
}

void VellFilterResonantBand::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double g = filters::prewarpedGain(hz, rate);
    const double v = std::clamp(settings.var, 0.0, 1.0);
    double k = filters::resonantDamping(1.0, settings.resonance, hz);
    // Var multiplies the damping by 1 to 4 (2 at 0.5), and the result is capped at 4.
    if (kind_ != Kind::Peak)
        k = std::min(4.0, k * std::exp2(2.0 * v));
    c_ = filters::SvfCoefficients::make(g, k);
    switch (kind_) {
    case Kind::BandPass:
        bandWeight_ = 1.0f;
        break;
    case Kind::Notch:
        bandWeight_ = -1.0f;
        break;
    case Kind::Peak:
        // Each stage takes an equal share of the dB, and the 1 already supplied by the direct path
        // is subtracted. At Var 0.5 the boost is 15 dB, so with two stages each has a gain of
        // 10^(7.5 / 20), about 2.37, and a weight of about 1.37.
        bandWeight_ = static_cast<float>(std::pow(10.0, peakGainDb(v) / (20.0 * stages_)) - 1.0);
        break;
    }
}

void VellFilterResonantBand::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    // Multiplying by k normalises the band output, so the peak height does not change with the
    // damping.
    const float w = bandWeight_ * c.k;
    // Band-pass keeps only the band; peak and notch add it to the input.
    const float through = kind_ == Kind::BandPass ? 0.0f : 1.0f;
    filters::TptSvf a = svf_[0], b = svf_[1];
    if (stages_ == 1) {
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            buffer[i] = through * x + w * a.tick(x, c).band;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            const float y = through * x + w * a.tick(x, c).band;
            buffer[i] = through * y + w * b.tick(y, c).band;
        }
    }
    svf_[0] = a;
    svf_[1] = b;
}

bool VellFilterResonantBand::processPairBlock(VellFilterBase& partnerBase, float* own, float* other,
                                              int count)
{
    using namespace filters::pair;
    // The cast is unchecked, so the partner must be of this class. It must also have the same kind
    // and stage count, because through and stages_ are taken from this object for both lanes.
    auto& partner = static_cast<VellFilterResonantBand&>(partnerBase);
    const SvfCoefficientsPair c(c_, partner.c_);
    // Coefficients and weights are separate for each lane, so the two filters may differ in
    // cutoff, resonance and Var.
    const __m128 w = lanes(bandWeight_ * c_.k, partner.bandWeight_ * partner.c_.k);
    const __m128 through = _mm_set1_ps(kind_ == Kind::BandPass ? 0.0f : 1.0f);
    Svf a(svf_[0], partner.svf_[0]), b(svf_[1], partner.svf_[1]);
    const auto section = [&](Svf& svf, __m128 x) {
        return _mm_add_ps(_mm_mul_ps(through, x), _mm_mul_ps(w, svf.tick(x, c).band));
    };
    if (stages_ == 1) {
        for (int i = 0; i < count; ++i) {
            const __m128 y = section(a, lanes(own[i], other[i]));
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            // The inner call runs first, which keeps the order of a then b used in processBlock.
            const __m128 y = section(b, section(a, lanes(own[i], other[i])));
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
    }
    a.store(svf_[0], partner.svf_[0]);
    b.store(svf_[1], partner.svf_[1]);
    return true;
}

void VellFilterResonantBand::resetState()
{
    svf_[0].reset();
    svf_[1].reset();
}

void VellFilterResonantBand::flushTinyState()
{
    svf_[0].flush();
    svf_[1].flush();
}
