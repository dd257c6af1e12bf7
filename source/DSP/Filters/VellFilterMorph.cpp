/*
 * Morphs between three filter shapes by interpolating the damping and the output weights of a
 * state-variable section, so no second filter has to run for the crossfade. designOf describes one
 * shape for one stage, updateCoefficients blends two neighbouring designs by Var, and the
 * processing runs one or two such stages in series. processBlock handles one channel, and
 * processPairBlock does the same sum for two channels in vector lanes, so the two must stay in
 * step.
 */
#include "VellFilterMorph.h"

#include "FilterBlocksPair.h"

#include "VellFilterResonantBand.h"

#include <algorithm>
#include <cmath>

VellFilterMorph::VellFilterMorph(Shape first, Shape middle, Shape last, int stages)
    : shapes_{first, middle, last}, stages_(std::clamp(stages, 1, 2))
{}

VellFilterMorph::Mix VellFilterMorph::designOf(Shape shape, int stage, double resonance, double hz) const
{
    Mix m;
    switch (shape) {
    case Shape::Low:
    case Shape::High: {
        // With two stages only the second takes the resonance; the first keeps its fixed
        // Butterworth damping, so the resonant peak is not applied twice.
        if (stages_ == 1)
            m.k = filters::resonantDamping(filters::kButterworth2, resonance, hz);
        else
            m.k = stage == 0 ? filters::kButterworth4First
                             : filters::resonantDamping(filters::kButterworth4Second, resonance, hz);
        (shape == Shape::Low ? m.low : m.high) = 1.0;
        break;
    }
    case Shape::Band:
        m.k = filters::resonantDamping(1.0, resonance, hz);
        m.band = 1.0;
        break;
    case Shape::Peak:
        m.k = filters::resonantDamping(1.0, resonance, hz);
        m.x = 1.0;
        // The gain in dB is shared among the stages, because gains in series add in dB: a 12 dB
        // peak would be 6 dB in each of two stages. The 1 subtracted is the direct signal already
        // present through m.x.
        m.band = std::pow(10.0, VellFilterResonantBand::peakGainDb(0.0) / (20.0 * stages_)) - 1.0;
        break;
    case Shape::Notch:
        m.k = filters::resonantDamping(1.0, resonance, hz);
        m.x = 1.0;
        // At the cutoff the scaled band output equals the input, so subtracting it leaves zero
        // there.
        m.band = -1.0;
        break;
    }
    return m;
}

void VellFilterMorph::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double v = std::clamp(settings.var, 0.0, 1.0);
    // Var 0.25 is halfway from the first shape to the middle one. Var 0.5 selects the second half
    // with t = 0, exactly the middle shape, and from + 1 never exceeds 2.
    const int from = v < 0.5 ? 0 : 1;
    const double t = v < 0.5 ? 2.0 * v : 2.0 * v - 1.0;
    const double g = filters::prewarpedGain(hz, rate);
    for (int s = 0; s < stages_; ++s) {
        const Mix a = designOf(shapes_[from], s, settings.resonance, hz);
        const Mix b = designOf(shapes_[from + 1], s, settings.resonance, hz);
        auto lerp = [t](double p, double q) { return p + t * (q - p); };
        c_[s] = filters::SvfCoefficients::make(g, lerp(a.k, b.k));
        weights_[s][0] = static_cast<float>(lerp(a.x, b.x));
        weights_[s][1] = static_cast<float>(lerp(a.low, b.low));
        // Scaled by the interpolated damping, so the band weight is the band's gain at the cutoff
        // at every point of the morph.
        weights_[s][2] = static_cast<float>(lerp(a.band, b.band)) * c_[s].k;
        weights_[s][3] = static_cast<float>(lerp(a.high, b.high));
    }
}

void VellFilterMorph::processBlock(float* buffer, int count)
{
    // The second stage reads what the first left in the buffer, so each stage finishes the whole
    // block before the next begins.
    for (int s = 0; s < stages_; ++s) {
        const filters::SvfCoefficients c = c_[s];
        const float wx = weights_[s][0], wl = weights_[s][1], wb = weights_[s][2], wh = weights_[s][3];
        filters::TptSvf svf = svf_[s];
        for (int i = 0; i < count; ++i) {
            const float u = buffer[i];
            const filters::SvfOutputs o = svf.tick(u, c);
            buffer[i] = wx * u + wl * o.low + wb * o.band + wh * o.high;
        }
        svf_[s] = svf;
    }
}

bool VellFilterMorph::processPairBlock(VellFilterBase& partnerBase, float* own, float* other, int count)
{
    using namespace filters::pair;
    // The partner must be a VellFilterMorph with the same number of stages, since this filter's
    // stages_ drives both. Shapes, weights and coefficients may differ, as each lane loads its
    // own.
    auto& partner = static_cast<VellFilterMorph&>(partnerBase);
    for (int s = 0; s < stages_; ++s) {
        const SvfCoefficientsPair c(c_[s], partner.c_[s]);
        const float* a = weights_[s];
        const float* b = partner.weights_[s];
        const __m128 wx = lanes(a[0], b[0]), wl = lanes(a[1], b[1]), wb = lanes(a[2], b[2]),
                     wh = lanes(a[3], b[3]);
        Svf svf(svf_[s], partner.svf_[s]);
        for (int i = 0; i < count; ++i) {
            const __m128 u = lanes(own[i], other[i]);
            const SvfPairOutputs o = svf.tick(u, c);
            const __m128 y = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, u), _mm_mul_ps(wl, o.low)), _mm_mul_ps(wb, o.band)),
                _mm_mul_ps(wh, o.high));
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
        // Both lanes' states go back to their own filters, so the next block can use either the
        // pair or the single-channel path.
        svf.store(svf_[s], partner.svf_[s]);
    }
    return true;
}

void VellFilterMorph::resetState()
{
    // Both sections are cleared even if stages_ is 1; the second is then simply idle.
    svf_[0].reset();
    svf_[1].reset();
}

void VellFilterMorph::flushTinyState()
{
    svf_[0].flush();
    svf_[1].flush();
}
