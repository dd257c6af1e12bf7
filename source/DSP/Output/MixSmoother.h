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
