// Small routines every per-voice oscillator uses: the plain pyramid read, the two-stage tone
// filter and the coarse pitch offset with an optional scale.
#pragma once

#include "source/DSP/Tables/OctavePyramidReader.h"

#include <array>
#include <cstdint>

// The sample of the reader's pyramid at phase (0..1), at the reader's current level and level
// cross-fade, without advancing either.
inline float readOctavePyramid(const OctavePyramidReader& reader, double phase)
{
    return reader.peek<false>(phase);
}

// Two filter stages (one-pole or resonant, low or high) with a change detector on cutoff and shape.
class OscToneFilter
{
public:
    // -1 off (both stages pass), 0 low, 1 high, 2..5 the resonant low and high variants.
    int32_t mode = -1;
    // Scale from the cutoff's exponential to the tangent's argument; the owner sets it.
    float frequencyScale = 0.0015339806f;

    // Filters one sample; recomputes the coefficients when cutoff or shape changed.
    float process(float x, float cutoff, float shape)
    {
        if (cutoff != lastCutoff_ || shape != lastShape_)
            setMode(cutoff, shape);
        return stages_[1].process(stages_[0].process(x));
    }
    // Coefficients of the current mode for a cutoff (clamped to 0..1) and shape.
    void setMode(float cutoff, float shape);
    // Switches the mode; the next sample recomputes the coefficients with its cutoff and shape.
    // Leaving "off" starts from cleared state.
    void changeMode(int32_t newMode)
    {
        if (mode == -1)
            clear();
        if (newMode != mode) {
            mode = newMode;
            lastCutoff_ = -1.0f;
        }
    }
    void clear();

private:
    struct Stage
    {
        float s0 = 0.0f, s1 = 0.0f, G = 0.5f, g = 1.0f, wi = 1.0f, wt = 0.0f, ws = 0.0f;

        float process(float x)
        {
            const float t = ((x - s1) * g + s0) * G;
            s0 = t - s0;
            const float y = t * wt + x * wi + s1 * ws;
            s1 = g * t + s1;
            return y;
        }
        void onePole(float c, bool low);
        void resonant(float c, float damping, bool low);
        void passThrough();
    };

    std::array<Stage, 2> stages_;
    float lastCutoff_ = -1.0f;
    float lastShape_ = -1.0f;
};

// A tuning scale for the Steps pitch mode: `steps` notes per period of `period` semitones; the
// pitch of note m is m + offsets[m] semitones.
struct OscStepScale
{
    bool enabled = false;
    bool onlyOnChange = false;  // recompute the offset only when octave or pitch changed
    double period = 12.0;
    int32_t steps = 12;
    std::array<double, 128> offsets{};
};

// The coarse pitch offset in semitones for a normalised value a: without an enabled scale
// min(floor(25 a), 24) - 12; with one, the scale step chosen around the note relative to
// note + fine. stepOut receives the chosen note of the scale, or -1.
double coarsePitchOffset(double a, int32_t note, double fine, const OscStepScale* scale, int32_t& stepOut);
