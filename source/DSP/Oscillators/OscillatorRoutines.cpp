/*
 * Computes the tone filter's coefficients and the coarse pitch offset. The filter's modes differ
 * only in the numbers loaded into two identical stages, which run in series for each sample, so
 * changing cutoff or shape keeps their memory.
 */
#include "source/DSP/Oscillators/OscillatorRoutines.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kSqrt2 = 1.4142135f;
}

// The high output is the input minus the low output, hence the mirrored signs.
void OscToneFilter::Stage::onePole(float c, bool low)
{
    const float r = std::sqrt(c);
    g = r;
    G = 1.0f / (c + 1.0f);
    wt = low ? r : -r;
    wi = low ? 0.0f : 1.0f;
    ws = low ? 1.0f : -1.0f;
}

// G carries a factor of 2, so the output weights are halved.
void OscToneFilter::Stage::resonant(float c, float damping, bool low)
{
    g = c;
    G = 2.0f / ((c + damping) * c + 1.0f);
    wi = low ? 0.0f : 1.0f;
    wt = low ? c * 0.5f : -c * 0.5f - damping * 0.5f;
    ws = low ? 1.0f : -1.0f;
}

void OscToneFilter::Stage::passThrough()
{
    g = 1.0f;
    G = 0.5f;
    wi = 1.0f;
    wt = 0.0f;
    ws = 0.0f;
}

void OscToneFilter::setMode(float cutoff, float shape)
{
    // Kept unclamped because process compares raw values; a stored 1.0 for a cutoff of 1.5 would
    // recompute on every sample.
    lastCutoff_ = cutoff;
    lastShape_ = shape;
    const float x = cutoff >= 0.0f ? std::min(cutoff, 1.0f) : 0.0f;
    // At cutoff 1 and the default scale the argument is about 1.42, still below pi/2, where the
    // tangent diverges.
    const float c = std::tan(std::exp(6.8338914f * x) * frequencyScale);
    Stage& a = stages_[0];
    Stage& b = stages_[1];
    switch (mode) {
    case -1:
        a.passThrough();
        b.passThrough();
        break;
    case 0:
    case 1: {
        const bool low = mode == 0;
        // Each quarter of shape adds a pole, from one to four.
        if (shape < 0.25f) {
            a.onePole(c, low);
            b.passThrough();
        } else if (shape < 0.5f) {
            a.resonant(c, kSqrt2, low);
            b.passThrough();
        } else if (shape < 0.75f) {
            a.resonant(c, kSqrt2, low);
            b.onePole(c, low);
        } else {
            a.resonant(c, kSqrt2, low);
            b.resonant(c, kSqrt2, low);
        }
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        const float s2 = shape * shape;
        // Damping falls from 10 at shape 0 to about 0.053 at shape 1.
        const float damping = 1.0f / (18.9f * s2 * s2 + 0.1f);
        const bool low = mode == 2 || mode == 3;
        a.resonant(c, damping, low);
        if (mode == 3 || mode == 5)
            b.resonant(c, damping, low);
        else
            b.passThrough();
        break;
    }
    default:
        break;
    }
}

void OscToneFilter::clear()
{
    for (Stage& s : stages_) {
        s.s0 = 0.0f;
        s.s1 = 0.0f;
    }
}

double coarsePitchOffset(double a, int32_t note, double fine, const OscStepScale* scale, int32_t& stepOut)
{
    // The negated test also catches NaN.
    if (!(a >= 0.0))
        a = 0.0;
    a = std::min(a, 1.0);
    if (scale == nullptr || !scale->enabled || scale->steps < 0) {
        stepOut = -1;
        return std::min(std::floor(25.0 * a), 24.0) - 12.0;
    }
    const int32_t e = scale->steps;
    // With 12 steps, a = 0.75 gives 18, six steps above the centre.
    const int32_t l = int32_t(std::min(std::floor((2.0 * e + 1.0) * a), 2.0 * e));
    if (l == e) {
        stepOut = -1;
        return 0.0;
    }
    int32_t m = note + l - e;
    int32_t wraps = 0;
    // Shifts whole periods to stay within the 128 offsets: note 124 plus 12 steps is 136, read as
    // 124 with one wrap, which the return adds back as one period.
    if (e > 0) {
        while (m < 0) {
            m += e;
            --wraps;
        }
        while (m > 127) {
            m -= e;
            ++wraps;
        }
    } else {
        m = std::clamp(m, 0, 127);
    }
    stepOut = m;
    return double(m) + scale->offsets[size_t(m)] - (double(note) + fine) + double(wraps) * scale->period;
}
