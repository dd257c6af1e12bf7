#include "VellFilterLadder.h"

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
