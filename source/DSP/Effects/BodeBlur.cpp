/*
 * Diffuses two channels in place through a chain of stages, each an all-pass nested inside
 * another. process smooths the depth once per sample, reads all lanes of a stage before writing
 * its slot, and advances the shared write position after the last stage. read keeps its
 * interpolator's last output in reads_, so it must run exactly once per stage and lane for each
 * sample.
 */
#include "source/DSP/Effects/BodeBlur.h"

#include <algorithm>
#include <cmath>

namespace {

// Delay of each lane as a share of the depth (lanes 1 and 3 diffuse the first channel, 2 and 4
// the second).
constexpr float kFactors[BodeBlur::kStages][BodeBlur::kLanes] = {
    {0.0265291091f, 0.0211910196f, 0.0169491526f, 0.0192043632f},
    {0.0173326917f, 0.0151617229f, 0.0149253728f, 0.0164995231f},
    {0.0106916139f, 0.0124147134f, 0.01369863f, 0.0148286847f},
    {0.00922840275f, 0.00894059427f, 0.0120481923f, 0.0131625403f},
};

// The longest delay keeps both reads inside the ring.
constexpr float kMaxDelay = BodeBlur::kSlots - 2;

}  // namespace

void BodeBlur::clear()
{
    // The smoothed depth is left alone, so the delays carry on from where they were.
    rings_.fill(0.0f);
    reads_.fill(0.0f);
    write_ = 0;
}

float BodeBlur::read(int32_t stage, int32_t lane)
{
    // At least 1.5 keeps n at 1 or more, so neither read touches the slot this sample has yet to
    // write.
    const float d = std::clamp(kFactors[stage][lane] * depth_, 1.5f, kMaxDelay);
    const auto n = static_cast<int32_t>(d);
    const float shifted = d + 0.5f;
    const float phi = shifted - std::floor(shifted);
    const float h = std::floor(128.0f * phi);
    // The fraction is cut to 128 steps, so eta runs from 1/3 at h = 0 to -63/319 at h = 127.
    // Staying below 1 in size keeps the recursion stable.
    const float eta = (64.0f - h) / (192.0f + h);
    const float* ring = rings_.data() + static_cast<size_t>(stage) * kSlots * kLanes;
    const float xn = ring[static_cast<size_t>(((write_ - n) & (kSlots - 1)) * kLanes + lane)];
    const float xn1 = ring[static_cast<size_t>(((write_ - n - 1) & (kSlots - 1)) * kLanes + lane)];
    float& r = reads_[static_cast<size_t>(stage * kLanes + lane)];
    r = eta * (xn - r) + xn1;
    return r;
}

void BodeBlur::process(float blur, float& a, float& c)
{
    const float beta = 0.5f * blur;
    // Full blur at 44,100 Hz aims at a depth of 11,025, about 292 samples for the first lane. The
    // smoothing has a time constant of about 7,000 samples.
    depth_ += (beta * beta * rate_ - depth_) * 0.000142455f;
    for (int32_t j = 0; j < kStages; ++j) {
        float* slot =
            rings_.data() + (static_cast<size_t>(j) * kSlots + static_cast<size_t>(write_)) * kLanes;
        const float r[kLanes] = {read(j, 0), read(j, 1), read(j, 2), read(j, 3)};
        // Outer lane o and inner lane i of one channel.
        const auto nest = [&](float& x, int32_t o, int32_t i) {
            const float in = x + 0.25f * r[o];
            x = r[o] - 0.25f * in;
            const float inner = in + 0.25f * r[i];
            slot[i] = inner;
            // The inner all-pass's output feeds the outer delay, which puts it inside the outer
            // loop.
            slot[o] = r[i] - 0.25f * inner;
        };
        nest(a, 0, 2);
        nest(c, 1, 3);
    }
    write_ = (write_ + 1) & (kSlots - 1);
}
