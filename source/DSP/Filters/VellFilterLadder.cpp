#include "VellFilterLadder.h"

#include <algorithm>
#include <cmath>

VellFilterLadder::VellFilterLadder(int tap) : tap_(std::clamp(tap, 1, 4)) {}

void VellFilterLadder::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double G = filters::TptOnePole::coefficient(filters::prewarpedGain(hz, rate));
    const double k = filters::ladderFeedback(settings.resonance, hz);
    G_ = static_cast<float>(G);
    feedback_ = static_cast<float>(k);
    loopNorm_ = static_cast<float>(1.0 / (1.0 + k * G * G * G * G));
    hardness_ = static_cast<float>(1.0 + 3.0 * std::clamp(settings.var, 0.0, 1.0));
    invHardness_ = 1.0f / hardness_;
}

void VellFilterLadder::processBlock(float* buffer, int count)
{
    const float G = G_, k = feedback_, norm = loopNorm_, a = hardness_, ia = invHardness_;
    const float beta = 1.0f - G;
    const int tap = tap_;
    filters::LadderStage s0 = stages_[0], s1 = stages_[1], s2 = stages_[2], s3 = stages_[3];
    for (int i = 0; i < count; ++i) {
        // The loop output is G^4 u + S, with S what the stage states contribute.
        const float S = ((beta * s0.s * G + beta * s1.s) * G + beta * s2.s) * G + beta * s3.s;
        const float u = (buffer[i] - k * S) * norm;
        const float y1 = s0.tick(u, G, a, ia);
        const float y2 = s1.tick(y1, G, a, ia);
        const float y3 = s2.tick(y2, G, a, ia);
        const float y4 = s3.tick(y3, G, a, ia);
        buffer[i] = tap == 1 ? y1 : tap == 2 ? y2 : tap == 3 ? y3 : y4;
    }
    stages_[0] = s0;
    stages_[1] = s1;
    stages_[2] = s2;
    stages_[3] = s3;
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
