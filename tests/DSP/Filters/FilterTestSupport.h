#pragma once
// Setting up filter models for the tests.
#include "FilterSpectrum.h"

#include "source/DSP/Filters/FilterModelFactory.h"

#include <cmath>
#include <memory>

// The cutoff pitch of a frequency for a tuning reference.
inline double pitchOfHz(double hz, double tuning = 440.0)
{
    return (std::log2(hz / tuning) + 5.75) / 10.666666666666666;
}

// Knobs with the cutoff given in Hz.
inline FilterSettings knobsAt(int type, double hz, double resonance = 0.0, double var = 0.0)
{
    FilterSettings s;
    s.type = type;
    s.cutoff = pitchOfHz(hz);
    s.resonance = resonance;
    s.var = var;
    return s;
}

inline void setUp(VellFilterBase& model, const FilterSettings& s, double rate)
{
    model.setSampleRate(static_cast<float>(rate));
    model.setCoefficients(s);
    model.reset();
}

inline std::unique_ptr<VellFilterBase> modelFor(const FilterSettings& s, double rate)
{
    std::unique_ptr<VellFilterBase> model = makeFilterModel(s.type);
    if (model)
        setUp(*model, s, rate);
    return model;
}

inline FilterSpectrum spectrumOf(VellFilterBase& model, double rate)
{
    return FilterSpectrum([&](float* b, int n) { model.process(b, n); }, rate);
}

inline FilterSpectrum spectrumOf(const FilterSettings& s, double rate)
{
    std::unique_ptr<VellFilterBase> model = modelFor(s, rate);
    return spectrumOf(*model, rate);
}
