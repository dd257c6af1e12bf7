#pragma once
// Helpers for the reverb tests: a reverb set to one type with its wet signal alone, impulse
// responses, and the reverberation time by Schroeder's backward integration.
#include "EffectTestSupport.h"

#include "source/DSP/Effects/VellReverb.h"

#include <cmath>
#include <utility>
#include <vector>

namespace reverb_test {

// Defaults, then Wet 100 %, Level at unity, no pre-delay, the type, and the given knobs.
inline std::vector<double> wetOnly(const VellReverb& reverb, int32_t type,
                                   std::initializer_list<std::pair<int32_t, double>> knobs = {})
{
    std::vector<double> p = effect_test::defaultsOf(reverb);
    p[VellReverb::kParamWet] = 1.0;
    p[VellReverb::kParamLevelOut] = 0.5;
    p[VellReverb::kParamPreDelay] = 0.0;
    p[VellReverb::kParamType] = type / 4.0;
    for (const auto& [index, value] : knobs)
        p[static_cast<size_t>(index)] = value;
    return p;
}

// The response of both channels (summed energy per sample) to a pulse of `height`, after the
// effect settled in silence at the rate.
inline std::vector<double> impulseEnergy(VellReverb& reverb, const std::vector<double>& params, double rate,
                                         int32_t samples, float height = 0.5f)
{
    effect_test::settle(reverb, params, 4096, rate);
    std::vector<float> l(static_cast<size_t>(samples), 0.0f), r(static_cast<size_t>(samples), 0.0f);
    l[0] = r[0] = height;
    FXProcessContext context;
    context.sampleRate = rate;
    effect_test::render(reverb, l, r, params, context);
    std::vector<double> energy(l.size());
    for (size_t i = 0; i < l.size(); ++i)
        energy[i] = static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    return energy;
}

// The reverberation time in samples by Schroeder's backward integration: the time the energy
// decay curve takes from -5 dB to -15 dB, times six. The early decay is the one the mean loop
// figure predicts: later on, the frequencies that the allpasses delay longest (and so decay
// slowest) dominate the curve.
inline double rt60Samples(const std::vector<double>& energy)
{
    std::vector<double> curve(energy.size());
    double sum = 0.0;
    for (size_t i = energy.size(); i-- > 0;) {
        sum += energy[i];
        curve[i] = sum;
    }
    const double total = curve[0];
    const auto crossing = [&](double db) {
        const double threshold = total * std::pow(10.0, db / 10.0);
        for (size_t i = 0; i < curve.size(); ++i)
            if (curve[i] <= threshold)
                return static_cast<double>(i);
        return static_cast<double>(curve.size());
    };
    return 6.0 * (crossing(-15.0) - crossing(-5.0));
}

}  // namespace reverb_test
