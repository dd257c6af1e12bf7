/*
 * Solves a four-stage feedback loop once per sample without a delay in the loop: what the stage
 * states will add to the output is known before the stages run, so the loop input can be computed
 * directly. updateCoefficients prepares the stage gains, the loop divisor and the make-up gain,
 * and processBlock combines them with states that persist between blocks.
 */
#include "VellFilterExp.h"

#include <algorithm>
#include <cmath>

VellFilterExp::VellFilterExp(bool bandPass) : bandPass_(bandPass) {}

void VellFilterExp::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    // At Var 1 a cutoff of 1000 Hz asks for corners at 1000, 2828, 8000 and 22627 Hz; at Var 0 all
    // four coincide.
    const double spacing = 1.5 * std::clamp(settings.var, 0.0, 1.0);
    double product = 1.0;
    for (int i = 0; i < 4; ++i) {
        const double G =
            filters::TptOnePole::coefficient(filters::prewarpedGain(hz * std::exp2(i * spacing), rate));
        G_[i] = static_cast<float>(G);
        product *= G;
    }
    // Below the self-oscillation of equal corners (4); spreading the corners only raises that.
    const double k =
        3.2 * std::clamp(settings.resonance, 0.0, 1.0) *
        std::clamp(1.0 - filters::kMinimumDecayRate / (2.0 * filters::kPi * std::max(hz, 1.0)), 0.0, 1.0);
    feedback_ = static_cast<float>(k);
    loopNorm_ = static_cast<float>(1.0 / (1.0 + k * product));
    // The loop's feedback lowers the pass band by 1 / (1 + k).
    outGain_ = static_cast<float>(1.0 + k);
}

void VellFilterExp::processBlock(float* buffer, int count)
{
    const float G0 = G_[0], G1 = G_[1], G2 = G_[2], G3 = G_[3], k = feedback_, norm = loopNorm_,
                out = outGain_;
    filters::TptOnePole s0 = stage_[0], s1 = stage_[1], s2 = stage_[2], s3 = stage_[3];
    for (int i = 0; i < count; ++i) {
        // The loop output is G0 G1 G2 G3 u + S, with S what the stage states contribute.
        const float S = (((1.0f - G0) * s0.s * G1 + (1.0f - G1) * s1.s) * G2 + (1.0f - G2) * s2.s) * G3 +
                        (1.0f - G3) * s3.s;
        // From u = x - k (P u + S), with P the product of the four G, follows u = (x - k S) / (1 +
        // k P). The tanh then bounds what enters the stages.
        const float u = filters::fastTanh((buffer[i] - k * S) * norm);
        const float y1 = s0.lowpass(u, G0);
        const float y2 = s1.lowpass(y1, G1);
        const float y3 = s2.lowpass(y2, G2);
        const float y4 = s3.lowpass(y3, G3);
        // Both y1 and y4 pass DC at gain 1, so their difference cancels the lows.
        buffer[i] = out * (bandPass_ ? y1 - y4 : y4);
    }
    stage_[0] = s0;
    stage_[1] = s1;
    stage_[2] = s2;
    stage_[3] = s3;
}

void VellFilterExp::resetState()
{
    for (auto& s : stage_)
        s.reset();
}

void VellFilterExp::flushTinyState()
{
    for (auto& s : stage_)
        filters::flushTiny(s.s);
}
