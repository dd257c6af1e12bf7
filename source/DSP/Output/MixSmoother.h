#pragma once

#include <algorithm>
#include <cmath>

// Blends a processed stereo pair into the signal pair in place with three smoothed gains: the
// weight of the processed signal, the weight of the signal already in the buffer and the output
// level. Each gain runs through two first-order stages whose coefficient grows while the stages
// are far apart, so large jumps settle fast and small changes glide. Audio thread only.
class MixSmoother
{
public:
    struct Smoother
    {
        float first = 0.0f;
        float second = 0.0f;  // the value used
        float base = 0.0f;    // coefficient when both stages agree

        float step(float target)
        {
            float g = std::min(1.0f, 2.0f * std::fabs(first - second) + base);
            first += (target - first) * g;
            second += (first - second) * g;
            return second;
        }
    };

    // `level` is a gain where 0.5 gives unity (the applied level is 4 x level^2).
    void process(float& left, float& right, float processedLeft, float processedRight, float processedWeight,
                 float bufferWeight, float level)
    {
        const float a = processedSmoother.step(processedWeight);
        const float b = bufferSmoother.step(bufferWeight);
        const float l = levelSmoother.step(4.0f * level * level);
        left = (a * processedLeft + b * left) * l;
        right = (a * processedRight + b * right) * l;
    }

    // Whether every stage sits at these targets (level as process() takes it): each step of
    // process() then leaves the stages as they are and mixes with the targets themselves.
    bool settledAt(float processedWeight, float bufferWeight, float level) const
    {
        const float l = 4.0f * level * level;
        return processedSmoother.first == processedWeight && processedSmoother.second == processedWeight &&
               bufferSmoother.first == bufferWeight && bufferSmoother.second == bufferWeight &&
               levelSmoother.first == l && levelSmoother.second == l;
    }

    // The base coefficient at a sample rate: 2t / (1 + t), t = tan(4 pi / rate).
    static float baseCoefficientAt(double rate)
    {
        const double t = std::tan(4.0 * 3.14159265358979323846 / rate);
        return static_cast<float>(2.0 * t / (1.0 + t));
    }

    // The effects' wet/dry law for a normalised Wet w: wet = (1 - cos(pi w)) / 2, dry = 1 - wet^2.
    static void wetDryGains(double wet, float& wetGain, float& dryGain)
    {
        const double w = 0.5 * (1.0 - std::cos(3.14159265358979323846 * wet));
        wetGain = static_cast<float>(w);
        dryGain = static_cast<float>(1.0 - w * w);
    }

    // Bases for the rate and every stage back to 0 (the next output fades in).
    void resetForRate(double rate)
    {
        setBaseCoefficient(baseCoefficientAt(rate));
        for (Smoother* s : {&processedSmoother, &bufferSmoother, &levelSmoother})
            s->first = s->second = 0.0f;
    }

    void setBaseCoefficient(float base)
    {
        processedSmoother.base = base;
        bufferSmoother.base = base;
        levelSmoother.base = base;
    }

    Smoother processedSmoother;
    Smoother bufferSmoother;
    Smoother levelSmoother;
};
