/*
 * Filters one channel, or two at once in SSE lanes, through a chain of sections picked by the
 * order. updateCoefficients prepares just the sections that the order uses, and the process
 * functions run the same chain from them. Both paths load the state from the same scalar members
 * and store it back after the block, so single and paired calls can follow each other without a
 * break in the signal. The high-pass uses the same coefficients as the low-pass and takes the
 * other output of each section.
 */
#include "VellFilterButterworth.h"

#include "FilterBlocksPair.h"

#include <algorithm>

namespace {
using filters::kButterworth2;
using filters::kButterworth3;
using filters::kButterworth4First;
using filters::kButterworth4Second;
}  // namespace

// The clamp lets the switches rely on an order of 1 to 4: their default branch means order 1 in
// updateCoefficients but order 4 in the process functions.
VellFilterButterworth::VellFilterButterworth(int order, bool highPass)
    : order_(std::clamp(order, 1, 4)), highPass_(highPass)
{}

void VellFilterButterworth::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double g = filters::prewarpedGain(hz, rate);
    const double r = settings.resonance;
    onePoleG_ = filters::TptOnePole::coefficient(g);
    switch (order_) {
    case 2:
        first_ = filters::SvfCoefficients::make(g, filters::resonantDamping(kButterworth2, r, hz));
        break;
    case 3:
        // The one-pole of order 3 has no resonance, so the knob acts on the state-variable section
        // alone.
        first_ = filters::SvfCoefficients::make(g, filters::resonantDamping(kButterworth3, r, hz));
        break;
    case 4:
        // The first section keeps its fixed Butterworth damping; resonance in both would multiply
        // two peaks at the same cutoff.
        first_ = filters::SvfCoefficients::make(g, kButterworth4First);
        second_ = filters::SvfCoefficients::make(g, filters::resonantDamping(kButterworth4Second, r, hz));
        break;
    default:
        // Order 1 needs only onePoleG_, which is set before the switch.
        break;
    }
}

void VellFilterButterworth::processBlock(float* buffer, int count)
{
    const float G = onePoleG_;
    const filters::SvfCoefficients c1 = first_, c2 = second_;
    // The loops work on local copies of the state, which the compiler can keep in registers
    // because writes to the buffer cannot alias them. Whatever a loop changes is lost unless it is
    // stored back at the end.
    filters::TptOnePole p = onePole_;
    filters::TptSvf s1 = svf1_, s2 = svf2_;
    const bool hp = highPass_;
    switch (order_) {
    case 1:
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            const float lp = p.lowpass(x, G);
            // The high-pass is what the low-pass leaves, so the two outputs add up to the input.
            buffer[i] = hp ? x - lp : lp;
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            const auto o = s1.tick(buffer[i], c1);
            buffer[i] = hp ? o.high : o.low;
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            const float lp = p.lowpass(x, G);
            // The one-pole's output, low or high, feeds the second-order section; both have to be
            // of the same kind for the slopes to add up to order 3.
            const auto o = s1.tick(hp ? x - lp : lp, c1);
            buffer[i] = hp ? o.high : o.low;
        }
        break;
    default:
        for (int i = 0; i < count; ++i) {
            const auto a = s1.tick(buffer[i], c1);
            const auto b = s2.tick(hp ? a.high : a.low, c2);
            buffer[i] = hp ? b.high : b.low;
        }
        break;
    }
    onePole_ = p;
    svf1_ = s1;
    svf2_ = s2;
}

bool VellFilterButterworth::processPairBlock(VellFilterBase& partnerBase, float* own, float* other, int count)
{
    using namespace filters::pair;
    // The cast is unchecked: the partner has to be a model of this class. It also needs the same
    // order and pass type, because the loops test only this object's order_ and highPass_.
    auto& partner = static_cast<VellFilterButterworth&>(partnerBase);
    const __m128 G = lanes(onePoleG_, partner.onePoleG_);
    // Coefficients are packed per lane, own in lane 0 and partner in lane 1, so the two channels
    // may differ in cutoff and resonance.
    const SvfCoefficientsPair c1(first_, partner.first_), c2(second_, partner.second_);
    OnePole p{lanes(onePole_.s, partner.onePole_.s)};
    Svf s1(svf1_, partner.svf1_), s2(svf2_, partner.svf2_);
    const bool hp = highPass_;
    switch (order_) {
    case 1:
        for (int i = 0; i < count; ++i) {
            const __m128 x = lanes(own[i], other[i]);
            const __m128 lp = p.lowpass(x, G);
            const __m128 y = hp ? _mm_sub_ps(x, lp) : lp;
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            const auto o = s1.tick(lanes(own[i], other[i]), c1);
            const __m128 y = hp ? o.high : o.low;
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            const __m128 x = lanes(own[i], other[i]);
            const __m128 lp = p.lowpass(x, G);
            const auto o = s1.tick(hp ? _mm_sub_ps(x, lp) : lp, c1);
            const __m128 y = hp ? o.high : o.low;
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
        break;
    default:
        for (int i = 0; i < count; ++i) {
            const auto a = s1.tick(lanes(own[i], other[i]), c1);
            const auto b = s2.tick(hp ? a.high : a.low, c2);
            const __m128 y = hp ? b.high : b.low;
            own[i] = lane0(y);
            other[i] = lane1(y);
        }
        break;
    }
    // Lane 0 goes back to this model and lane 1 to the partner; swapping them would exchange the
    // channels' histories.
    onePole_.s = lane0(p.s);
    partner.onePole_.s = lane1(p.s);
    s1.store(svf1_, partner.svf1_);
    s2.store(svf2_, partner.svf2_);
    // Tells the base class that both buffers are finished; false would make it filter them a
    // second time.
    return true;
}

void VellFilterButterworth::resetState()
{
    onePole_.reset();
    svf1_.reset();
    svf2_.reset();
}

void VellFilterButterworth::flushTinyState()
{
    filters::flushTiny(onePole_.s);
    svf1_.flush();
    svf2_.flush();
}
