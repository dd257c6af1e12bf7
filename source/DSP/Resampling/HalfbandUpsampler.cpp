#include "source/DSP/Resampling/HalfbandUpsampler.h"

HalfbandSection::HalfbandSection()
    : a1_(_mm_setr_ps(0.10558304190635681f, 0.027840647846460342f, 0.34803858399391174f,
                      0.2183702141046524f)),
      a2_(_mm_setr_ps(0.600052535533905f, 0.4787413477897644f, 0.8007591366767883f, 0.7073687314987183f)),
      a3_(_mm_setr_ps(0.9610100388526917f, 0.8834961652755737f, 0.0f, 0.0f))
{
    clear();
}

void HalfbandSection::clear()
{
    x_ = _mm_setzero_ps();
    y1_ = _mm_setzero_ps();
    y2_ = _mm_setzero_ps();
    y3_ = _mm_setzero_ps();
}

void HalfbandUpsampler::process(float* output, const float* input, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // Lanes 2 and 3 continue paths A and B from the previous outputs of lanes 0 and 1.
        const __m128 previous = lastOutput();
        const __m128 x = _mm_set1_ps(input[i]);
        const __m128 lanes = _mm_shuffle_ps(x, previous, _MM_SHUFFLE(1, 0, 1, 0));
        alignas(16) float out[4];
        _mm_store_ps(out, step(lanes));
        output[2 * i] = out[3];      // path B
        output[2 * i + 1] = out[2];  // path A
    }
}
