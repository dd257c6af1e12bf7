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

    // Runs one 4-lane input through the three sections and answers the third section's output.
    __m128 step(__m128 input)
    {
        const __m128 out1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(input, y1_), a1_), x_);
        const __m128 out2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out1, y2_), a2_), y1_);
        const __m128 out3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(out2, y3_), a3_), y2_);
        x_ = input;
        y1_ = out1;
        y2_ = out2;
        y3_ = out3;
        return out3;
    }

    // The third section's output of the last step.
    __m128 lastOutput() const { return y3_; }

private:
    __m128 x_;  // the last input of section 1
    __m128 a1_;
    __m128 y1_;
    __m128 a2_;
    __m128 y2_;
    __m128 a3_;
    __m128 y3_;
};

// Doubles the rate of one channel; both outputs lag the input by two input samples.
class HalfbandUpsampler : public HalfbandSection
{
public:
    // Reads `count` samples of `input` and writes 2 * count samples to `output`.
    void process(float* output, const float* input, int32_t count);
};
