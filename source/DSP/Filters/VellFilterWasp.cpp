/*
 * Mixes the three outputs of a state-variable filter by weights taken from Var, and reshapes the
 * filter's band state after every tick. updateCoefficients sets the weights and the clamped
 * resonance; processBlock reads them and carries the state from block to block in svf_.
 */
#include "VellFilterWasp.h"

#include "FilterModelTables.h"

#include <algorithm>
#include <cmath>

namespace {
// Levels map onto the table's input axes (0..12) by this factor.
constexpr float kTableScale = 4.0f;
}  // namespace

VellFilterWasp::VellFilterWasp()
{
    filters::prepareFilterTables();
}

void VellFilterWasp::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double v = std::clamp(settings.var, 0.0, 1.0);
    const double k = filters::resonantDamping(filters::kButterworth2, settings.resonance, hz);
    c_ = filters::SvfCoefficients::make(filters::prewarpedGain(hz, rate), k);
    low_ = static_cast<float>(std::max(0.0, 1.0 - 2.0 * v));
    // The weights cross-fade: Var 0.25 gives low 0.5, band 0.5 k and high 0, while 0.5 leaves only
    // the band, at k.
    band_ = static_cast<float>((1.0 - std::fabs(2.0 * v - 1.0)) * k);
    high_ = static_cast<float>(std::max(0.0, 2.0 * v - 1.0));
    resonance_ = std::clamp(settings.resonance, 0.0, 1.0);
}

void VellFilterWasp::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    const float wl = low_, wb = band_, wh = high_;
    filters::TptSvf s = svf_;
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        const filters::SvfOutputs o = s.tick(x, c);
        // The band state saturates; the table corrects it.
        s.ic1 = filters::fastTanh(s.ic1) +
                filters::lookupTableA(resonance_, kTableScale * std::fabs(s.ic1), kTableScale * std::fabs(x));
        // The outputs were taken before the state was reshaped, so the saturation is first heard
        // in the next sample.
        buffer[i] = wl * o.low + wb * o.band + wh * o.high;
    }
    svf_ = s;
}

void VellFilterWasp::resetState()
{
    svf_.reset();
}

void VellFilterWasp::flushTinyState()
{
    svf_.flush();
}
