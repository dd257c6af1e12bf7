/*
 * Runs the four allpass sections as one vector recurrence that halves or doubles the rate of one
 * channel. Each step feeds new samples to lanes 0 and 1 and the previous outputs of those lanes to
 * lanes 2 and 3, so one operation advances both branches. The loops work on local copies of x and
 * y and store them back at the end, so the next block continues where this one stopped.
 */
#include "source/DSP/Resampling/HalfbandFilter4.h"

namespace {

// lanes: c1, c0, c3, c2
const __m128 kCoefficients = _mm_setr_ps(0.15851362f, 0.038750224f, 0.73329914f, 0.37473622f);

// Ynew = (Xnew - Y) C + X for the four lanes.
inline __m128 step(__m128& x, __m128& y, __m128 c, __m128 xNew)
{
    const __m128 yNew = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(xNew, y), c), x);
    x = xNew;
    y = yNew;
    return yNew;
}

// (first, second, Y[0], Y[1])
inline __m128 inputOf(float first, float second, __m128 y)
{
    const __m128 pair = _mm_setr_ps(first, second, 0.0f, 0.0f);
    return _mm_movelh_ps(pair, y);
}

}  // namespace

HalfbandFilter4::HalfbandFilter4() : x(_mm_setzero_ps()), c(kCoefficients), y(_mm_setzero_ps()) {}

void HalfbandFilter4::clear()
{
    x = _mm_setzero_ps();
    y = _mm_setzero_ps();
}

void halfbandDecimate(HalfbandFilter4& filter, float* out, const float* in, int32_t count)
{
    __m128 x = filter.x, y = filter.y;
    const __m128 c = filter.c;
    for (int32_t n = 0; n < count; ++n) {
        // inputOf takes y by value before step replaces it, so lanes 2 and 3 get the previous
        // step's outputs.
        const __m128 yNew = step(x, y, c, inputOf(in[2 * n], in[2 * n + 1], y));
        // 0.5 (Y[2] + Y[3])
        const __m128 high = _mm_movehl_ps(yNew, yNew);
        const __m128 sum = _mm_add_ss(high, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 1, 1)));
        out[n] = 0.5f * _mm_cvtss_f32(sum);
    }
    filter.x = x;
    filter.y = y;
}

void halfbandUpsample(HalfbandFilter4& filter, float* out, const float* in, int32_t count)
{
    __m128 x = filter.x, y = filter.y;
    const __m128 c = filter.c;
    for (int32_t n = 0; n < count; ++n) {
        const __m128 yNew = step(x, y, c, inputOf(in[n], in[n], y));
        const __m128 high = _mm_movehl_ps(yNew, yNew);  // (Y[2], Y[3], ...)
        // The c0, c2 branch gives the earlier sample.
        out[2 * n] = _mm_cvtss_f32(_mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 1, 1)));
        out[2 * n + 1] = _mm_cvtss_f32(high);
    }
    filter.x = x;
    filter.y = y;
}
