#pragma once
// A noise or sub oscillator on a real slot module (slot 3 or 4) with the voice's parameter blocks
// held here: tests set normalised values and render blocks of sub-samples.
#include "source/DSP/Oscillators/NoiseOsc.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SubOsc.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

template <typename Osc, int Slot>
struct DirectOscFixture
{
    OscSharedState shared;
    OscState module{Slot, &shared};
    std::array<double, 64> slot{};
    std::array<double, 8> type{};
    std::unique_ptr<Osc> osc;

    explicit DirectOscFixture(int factor = 1, float rate = 44100.0f)
    {
        for (int32_t k = 0; k < module.numParams() && k < 64; ++k)
            slot[size_t(k)] = module.param(k).normalized;
        VellModule* state = Slot == OscState::kNoiseSlot ? static_cast<VellModule*>(module.noise())
                                                         : static_cast<VellModule*>(module.sub());
        for (int32_t k = 0; k < state->numParams() && k < 8; ++k)
            type[size_t(k)] = state->param(k).normalized;
        slot[OscState::kParamEnable] = 1.0;
        slot[OscState::kParamVolume] = 1.0;
        module.oversamplingFactor = factor;
        osc = std::make_unique<Osc>(&module);
        osc->slotParams().values = slot.data();
        osc->typeParams().values = type.data();
        osc->setSampleRate(rate);
    }

    // count sub-samples of the left channel, rendered in calls of the slot's factor; the right
    // channel into `right` when given.
    std::vector<float> render(int count, std::vector<float>* right = nullptr)
    {
        std::vector<float> left(static_cast<size_t>(count)), r(static_cast<size_t>(count));
        const int f = osc->renderFactor();
        for (int i = 0; i + f <= count; i += f)
            osc->renderBlock(left.data() + i, r.data() + i, f);
        if (right != nullptr)
            *right = r;
        return left;
    }
};

using NoiseFixture = DirectOscFixture<NoiseOsc, OscState::kNoiseSlot>;
using SubFixture = DirectOscFixture<SubOsc, OscState::kSubSlot>;

// Power of x near frequency hz (Hann-windowed segments of n samples, averaged over the segments
// and the bins within +-spread of hz).
inline double bandPower(const std::vector<float>& x, double rate, double hz, int n = 4096, int spread = 2)
{
    const int segments = int(x.size()) / n;
    const int centre = int(std::lround(hz * n / rate));
    double total = 0.0;
    int terms = 0;
    for (int s = 0; s < segments; ++s)
        for (int bin = std::max(centre - spread, 1); bin <= centre + spread; ++bin) {
            double re = 0.0, im = 0.0;
            for (int t = 0; t < n; ++t) {
                const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * t / n);
                const double a = 2.0 * M_PI * bin * t / n;
                re += w * x[size_t(s * n + t)] * std::cos(a);
                im += w * x[size_t(s * n + t)] * std::sin(a);
            }
            total += re * re + im * im;
            ++terms;
        }
    return terms > 0 ? total / terms : 0.0;
}
