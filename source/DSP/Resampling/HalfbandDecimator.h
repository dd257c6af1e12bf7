#pragma once

#include "source/DSP/Resampling/HalfbandUpsampler.h"

#include <array>

// Halves the rate of one channel: the two sub-samples of one output sample enter lanes 0 and 1,
// lanes 2 and 3 continue them from the previous output sample, and the output is the mean of the
// two continued lanes.
class HalfbandDecimator : public HalfbandSection
{
public:
    float process(float x0, float x1)
    {
        State s = state_;
        const __m128 input =
            _mm_shuffle_ps(_mm_unpacklo_ps(_mm_set_ss(x0), _mm_set_ss(x1)), s.y3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 out = step(s, coefficients_, input);
        state_ = s;
        // Lanes 2 and 3 summed in registers (a store and two loads would wait on each other).
        const __m128 sum =
            _mm_add_ss(_mm_movehl_ps(out, out), _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3)));
        return _mm_cvtss_f32(_mm_mul_ss(sum, _mm_set_ss(0.5f)));
    }

    // The third stage's outputs of the four lanes after the last call.
    std::array<float, 4> outputLanes() const
    {
        alignas(16) std::array<float, 4> lanes{};
        _mm_store_ps(lanes.data(), state_.y3);
        return lanes;
    }
    bool isClear() const
    {
        alignas(16) float v[16];
        _mm_store_ps(v, state_.x);
        _mm_store_ps(v + 4, state_.y1);
        _mm_store_ps(v + 8, state_.y2);
        _mm_store_ps(v + 12, state_.y3);
        for (float x : v)
            if (x != 0.0f)
                return false;
        return true;
    }
};
