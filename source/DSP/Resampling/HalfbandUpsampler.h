#pragma once

#include <cstdint>
#include <xmmintrin.h>

// One channel of the two-path polyphase IIR half-band filter. Four lanes run at once: lanes 0 and
// 1 the first three allpass sections of paths A and B, lanes 2 and 3 the remaining sections of A
// and B on the previous sample's outputs of lanes 0 and 1 (their third section is a one-sample
// delay). Output decimation runs the same sections.
class alignas(32) HalfbandSection
{
public:
    HalfbandSection();

    // Zeroes the filter state; the coefficients stay.
    void clear();

protected:
    struct Coefficients
    {
        __m128 a1, a2, a3;
    };
    struct State
    {
        __m128 x;  // the last input of section 1
        __m128 y1, y2, y3;
    };

    // Runs one 4-lane input through the three sections and answers the third section's output.
    // Loops copy the state and coefficients into locals and pass those, so that nothing is
    // reloaded from memory every sample.
    static __m128 step(State& s, const Coefficients& a, __m128 input)
    {
        const __m128 out1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(input, s.y1), a.a1), s.x);
        const __m128 out2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out1, s.y2), a.a2), s.y1);
        const __m128 out3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out2, s.y3), a.a3), s.y2);
        s = {input, out1, out2, out3};
        return out3;
    }

    Coefficients coefficients_;
    State state_;
};

// Doubles the rate of one channel; both outputs lag the input by two input samples.
class HalfbandUpsampler : public HalfbandSection
{
public:
    // Reads `count` samples of `input` and writes 2 * count samples to `output`.
    void process(float* output, const float* input, int32_t count);
};
