/*
 * Turns eight normalised controls into two bands' coefficients and mix weights, then filters the
 * buffers in place. process compares each band's four live values with its cache and calls
 * Band::make when one has moved, so the exponentials are not paid per block. setSampleRate just
 * spoils that cache and leaves the rebuild to the next process. Both channels share a band's
 * coefficients but keep filter states of their own.
 */
#include "source/DSP/Effects/VellEQ.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <cmath>

VellEQ::Band VellEQ::Band::make(double freq, double q, double gain, double type, bool high, double rate)
{
    enum Mode
    {
        kShelf,
        kBell,
        kCut
    };
    const float t = static_cast<float>(type);
    const Mode mode = t > 0.66666f ? kCut : t > 0.33333f ? kBell : kShelf;
    // Exponential sweep: 0 gives 21.5 Hz, 0.5 about 656 Hz and 1 about 20 kHz.
    const float f = 21.533201f * std::exp(6.8338914f * static_cast<float>(freq));
    const float qv = static_cast<float>(q);
    // Shelves get a narrow Q range, 0.4 to 2.14; bells and cuts run from 0.1 to 19.
    const float Q = mode == kShelf ? 1.74159f * qv * qv * qv + 0.4f : 18.9f * qv * qv * qv * qv + 0.1f;
    // A is the square root of the band's linear gain: 0.5 gives 1 (flat), 1 gives 3.98, so A * A
    // is 15.8 or +24 dB, and 0 gives -24 dB.
    const float A = std::exp(2.7631023f * static_cast<float>(gain) - 1.3815511f);
    float k = 1.0f / Q;
    // With A in the damping, a boost and the equal cut are mirror images of each other.
    if (mode == kBell)
        k /= A;
    Band b;
    b.c = EffectFilterCoefficients::at(f, rate, k);
    if (mode == kShelf) {
        // The shelf's corner moves with the gain so its midpoint stays at f.
        b.c.g = high ? b.c.g * std::sqrt(A) : b.c.g / std::sqrt(A);
        // a1 depends on g, so it has to follow the shifted corner.
        b.c.a1 = 1.0f / ((b.c.g + k) * b.c.g + 1.0f);
    }
    switch (mode) {
    case kShelf:
        if (high) {
            // At DC the low-pass equals the input, so m0 + m2 = 1 leaves the lows alone, while the
            // highs see m0 only and get A * A.
            b.m0 = A * A;
            b.m1 = k * (1.0f - A) * A;
            b.m2 = 1.0f - A * A;
        } else {
            b.m0 = 1.0f;
            b.m1 = k * (A - 1.0f);
            b.m2 = A * A - 1.0f;
        }
        break;
    case kBell:
        b.m0 = 1.0f;
        b.m1 = k * (A * A - 1.0f);
        b.m2 = 0.0f;
        break;
    case kCut:
        if (high) {
            b.m0 = 0.0f;
            b.m1 = 0.0f;
            b.m2 = 1.0f;
        } else {
            b.m0 = 1.0f;
            b.m1 = -k;
            b.m2 = -1.0f;
        }
        break;
    }
    return b;
}

VellEQ::VellEQ(int32_t instance)
    : VellFX(fxEQParamSpecs().data(), &FXEQParamNames, static_cast<int32_t>(fxEQParamSpecs().size()), "FXEQ",
             instance)
{
    output_.setBaseCoefficient(0.0005697411f);
}

void VellEQ::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    // Live values lie in 0..1, so this never matches, and one spoiled entry is enough to rebuild a
    // band.
    cached_[0][3] = cached_[1][3] = -1e300;
}

void VellEQ::clear()
{
    for (auto& band : sections_)
        for (auto& s : band)
            s.clear();
}

void VellEQ::process(float* left, float* right, int32_t count, const double* params,
                     const FXProcessContext& /*context*/)
{
    static constexpr int32_t kIndex[2][4] = {{kParamFreq1, kParamReso1, kParamGain1, kParamType1},
                                             {kParamFreq2, kParamReso2, kParamGain2, kParamType2}};
    for (int b = 0; b < 2; ++b) {
        double v[4];
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            v[i] = liveParam(params, kIndex[b][i]);
            changed |= v[i] != cached_[b][i];
        }
        if (changed) {
            std::copy(v, v + 4, cached_[b]);
            bands_[b] = Band::make(v[0], v[1], v[2], v[3], b == 1, sampleRate_);
        }
    }
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const Band low = bands_[0], high = bands_[1];
    const auto run = [](EffectFilterSection& s, const Band& b, float x) {
        float bp, lp;
        s.tick(x, b.c, bp, lp);
        return b.m0 * x + b.m1 * bp + b.m2 * lp;
    };
    for (int32_t i = 0; i < count; ++i) {
        scope_.pushInput(left[i], right[i]);
        const float l = run(sections_[1][0], high, run(sections_[0][0], low, left[i]));
        const float r = run(sections_[1][1], high, run(sections_[0][1], low, right[i]));
        // The filtered signal goes in as the wet part; zeroing the buffers leaves no dry part to
        // mix.
        left[i] = right[i] = 0.0f;
        output_.process(left[i], right[i], l, r, 1.0f, 0.0f, level);
        scope_.pushOutput(left[i], right[i]);
    }
}
