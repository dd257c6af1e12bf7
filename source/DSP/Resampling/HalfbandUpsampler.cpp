#include "source/DSP/Resampling/HalfbandUpsampler.h"

HalfbandSection::HalfbandSection()
    : coefficients_{
          _mm_setr_ps(0.10558304190635681f, 0.027840647846460342f, 0.34803858399391174f, 0.2183702141046524f),
          _mm_setr_ps(0.600052535533905f, 0.4787413477897644f, 0.8007591366767883f, 0.7073687314987183f),
          _mm_setr_ps(0.9610100388526917f, 0.8834961652755737f, 0.0f, 0.0f)}
{
    clear();
}

void HalfbandSection::clear()
{
    state_ = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
}

void HalfbandUpsampler::process(float* output, const float* input, int32_t count)
{
    // Locals: the output stores could alias the members, which would force a reload per sample.
    const Coefficients a = coefficients_;
    State s = state_;
    for (int32_t i = 0; i < count; ++i) {
        // Lanes 2 and 3 continue paths A and B from the previous outputs of lanes 0 and 1.
        const __m128 x = _mm_set1_ps(input[i]);
        const __m128 out = step(s, a, _mm_shuffle_ps(x, s.y3, _MM_SHUFFLE(1, 0, 1, 0)));
        // Path B, then path A.
        _mm_storel_pi(reinterpret_cast<__m64*>(output + 2 * i),
                      _mm_shuffle_ps(out, out, _MM_SHUFFLE(2, 3, 2, 3)));
    }
    state_ = s;
}
