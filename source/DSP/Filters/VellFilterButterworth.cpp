#include "VellFilterButterworth.h"

#include <algorithm>

namespace {
using filters::kButterworth2;
using filters::kButterworth3;
using filters::kButterworth4First;
using filters::kButterworth4Second;
}  // namespace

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
        first_ = filters::SvfCoefficients::make(g, filters::resonantDamping(kButterworth3, r, hz));
        break;
    case 4:
        first_ = filters::SvfCoefficients::make(g, kButterworth4First);
        second_ = filters::SvfCoefficients::make(g, filters::resonantDamping(kButterworth4Second, r, hz));
        break;
    default:
        break;
    }
}

void VellFilterButterworth::processBlock(float* buffer, int count)
{
    const float G = onePoleG_;
    const filters::SvfCoefficients c1 = first_, c2 = second_;
    filters::TptOnePole p = onePole_;
    filters::TptSvf s1 = svf1_, s2 = svf2_;
    const bool hp = highPass_;
    switch (order_) {
    case 1:
        for (int i = 0; i < count; ++i) {
            const float x = buffer[i];
            const float lp = p.lowpass(x, G);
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
