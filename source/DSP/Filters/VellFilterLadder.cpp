#include "VellFilterLadder.h"

#include "FilterBlocksPair.h"

#include <algorithm>
#include <cmath>

namespace {

// A stage of the ladder: a trapezoidal one-pole fed through the stage saturation
// (tanh(h x + b) - tanh(b)) / slope, whose small-signal gain is 1.
struct Stage
{
    float tick(filters::LadderStage& stage, float x, float G) const
    {
        const float v = ((filters::fastTanh(hardness * x + bias) - biasOut) * scale - stage.s) * G;
        const float y = v + stage.s;
        stage.s = y + v;
        return y;
    }
    float hardness, bias, biasOut, scale;
};

// The stage on both channels' lanes.
struct StagePair
{
    __m128 tick(__m128& s, __m128 x, __m128 G) const
    {
        const __m128 shaped = filters::pair::fastTanh(_mm_add_ps(_mm_mul_ps(hardness, x), bias));
        const __m128 v = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(shaped, biasOut), scale), s), G);
        const __m128 y = _mm_add_ps(v, s);
        s = _mm_add_ps(y, v);
        return y;
    }
    __m128 hardness, bias, biasOut, scale;
};

}  // namespace

VellFilterLadder::VellFilterLadder(int tap, Voicing voicing) : tap_(std::clamp(tap, 1, 4)), voicing_(voicing)
{}

void VellFilterLadder::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double G = filters::TptOnePole::coefficient(filters::prewarpedGain(hz, rate));
    const double k = filters::ladderFeedback(settings.resonance, hz);
    const double v = std::clamp(settings.var, 0.0, 1.0);
    G_ = static_cast<float>(G);
    feedback_ = static_cast<float>(k);
    loopNorm_ = static_cast<float>(1.0 / (1.0 + k * G * G * G * G));
    double hardness = 1.0, bias = 0.0, feedbackHardness = 1.0, upperTap = 0.0;
    switch (voicing_) {
    case Voicing::Standard:
    case Voicing::Transistor:
        hardness = 1.0 + 3.0 * v;
        break;
    case Voicing::Acid:
        feedbackHardness = 1.0 + 3.0 * v;
        break;
    case Voicing::Tap:
        upperTap = v;
        break;
    case Voicing::Dirty:
        bias = 0.6 * v;
        break;
    }
    // The saturation's slope at the offset, so that small signals pass with gain 1.
    const float b = static_cast<float>(bias), h = static_cast<float>(hardness);
    const float slope = (filters::fastTanh(b + 1.0e-3f) - filters::fastTanh(b - 1.0e-3f)) / 2.0e-3f;
    hardness_ = h;
    bias_ = b;
    biasOut_ = filters::fastTanh(b);
    stageScale_ = 1.0f / (h * slope);
    feedbackHardness_ = static_cast<float>(feedbackHardness);
    for (float& w : tapWeight_)
        w = 0.0f;
    if (voicing_ == Voicing::Tap) {
        tapWeight_[3] = static_cast<float>(1.0 - upperTap);
        tapWeight_[1] = static_cast<float>(upperTap);
    } else {
        tapWeight_[tap_ - 1] = 1.0f;
    }
}

void VellFilterLadder::processBlock(float* buffer, int count)
{
    const float G = G_, k = feedback_, norm = loopNorm_, fh = feedbackHardness_,
                ifh = 1.0f / feedbackHardness_;
    const float beta = 1.0f - G;
    const float G4 = G * G * G * G;
    const float w0 = tapWeight_[0], w1 = tapWeight_[1], w2 = tapWeight_[2], w3 = tapWeight_[3];
    const Stage stage{hardness_, bias_, biasOut_, stageScale_};
    filters::LadderStage s0 = stages_[0], s1 = stages_[1], s2 = stages_[2], s3 = stages_[3];
    for (int i = 0; i < count; ++i) {
        // The loop output is G^4 u + S, with S what the stage states contribute.
        const float S = ((beta * s0.s * G + beta * s1.s) * G + beta * s2.s) * G + beta * s3.s;
        const float x = buffer[i];
        const float linear = (x - k * S) * norm;
        // The fed-back signal saturates: the linear solution's loop output, through the tanh.
        const float u = x - k * filters::fastTanh(fh * (G4 * linear + S)) * ifh;
        const float y1 = stage.tick(s0, u, G);
        const float y2 = stage.tick(s1, y1, G);
        const float y3 = stage.tick(s2, y2, G);
        const float y4 = stage.tick(s3, y3, G);
        buffer[i] = w0 * y1 + w1 * y2 + w2 * y3 + w3 * y4;
    }
    stages_[0] = s0;
    stages_[1] = s1;
    stages_[2] = s2;
    stages_[3] = s3;
}

bool VellFilterLadder::processPairBlock(VellFilterBase& partnerBase, float* own, float* other, int count)
{
    using filters::pair::lanes;
    auto& partner = static_cast<VellFilterLadder&>(partnerBase);
    const VellFilterLadder& a = *this;
    const VellFilterLadder& b = partner;
    const auto both = [&](float VellFilterLadder::*field) { return lanes(a.*field, b.*field); };
    // Every coefficient as processBlock derives it, per lane.
    const __m128 G = both(&VellFilterLadder::G_), k = both(&VellFilterLadder::feedback_),
                 norm = both(&VellFilterLadder::loopNorm_), fh = both(&VellFilterLadder::feedbackHardness_);
    const __m128 ifh = lanes(1.0f / a.feedbackHardness_, 1.0f / b.feedbackHardness_);
    const __m128 beta = _mm_sub_ps(_mm_set1_ps(1.0f), G);
    const __m128 G4 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(G, G), G), G);
    const __m128 w0 = lanes(a.tapWeight_[0], b.tapWeight_[0]), w1 = lanes(a.tapWeight_[1], b.tapWeight_[1]),
                 w2 = lanes(a.tapWeight_[2], b.tapWeight_[2]), w3 = lanes(a.tapWeight_[3], b.tapWeight_[3]);
    const StagePair stage{both(&VellFilterLadder::hardness_), both(&VellFilterLadder::bias_),
                          both(&VellFilterLadder::biasOut_), both(&VellFilterLadder::stageScale_)};
    __m128 s0 = lanes(a.stages_[0].s, b.stages_[0].s), s1 = lanes(a.stages_[1].s, b.stages_[1].s),
           s2 = lanes(a.stages_[2].s, b.stages_[2].s), s3 = lanes(a.stages_[3].s, b.stages_[3].s);
    const auto add = [](__m128 x, __m128 y) { return _mm_add_ps(x, y); };
    const auto mul = [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); };
    for (int i = 0; i < count; ++i) {
        const __m128 S =
            add(mul(add(mul(add(mul(mul(beta, s0), G), mul(beta, s1)), G), mul(beta, s2)), G), mul(beta, s3));
        const __m128 x = lanes(own[i], other[i]);
        const __m128 linear = mul(_mm_sub_ps(x, mul(k, S)), norm);
        const __m128 fed = filters::pair::fastTanh(mul(fh, add(mul(G4, linear), S)));
        const __m128 u = _mm_sub_ps(x, mul(mul(k, fed), ifh));
        const __m128 y1 = stage.tick(s0, u, G);
        const __m128 y2 = stage.tick(s1, y1, G);
        const __m128 y3 = stage.tick(s2, y2, G);
        const __m128 y4 = stage.tick(s3, y3, G);
        const __m128 y = add(add(add(mul(w0, y1), mul(w1, y2)), mul(w2, y3)), mul(w3, y4));
        own[i] = filters::pair::lane0(y);
        other[i] = filters::pair::lane1(y);
    }
    float* const ownStates[4] = {&stages_[0].s, &stages_[1].s, &stages_[2].s, &stages_[3].s};
    float* const otherStates[4] = {&partner.stages_[0].s, &partner.stages_[1].s, &partner.stages_[2].s,
                                   &partner.stages_[3].s};
    const __m128 states[4] = {s0, s1, s2, s3};
    for (int j = 0; j < 4; ++j) {
        *ownStates[j] = filters::pair::lane0(states[j]);
        *otherStates[j] = filters::pair::lane1(states[j]);
    }
    return true;
}

void VellFilterLadder::resetState()
{
    for (auto& s : stages_)
        s.reset();
}

void VellFilterLadder::flushTinyState()
{
    for (auto& s : stages_)
        filters::flushTiny(s.s);
}
