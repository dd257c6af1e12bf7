#include "source/DSP/Tables/OctavePyramidReader.h"

#include <algorithm>
#include <cmath>

OctavePyramidReader::OctavePyramidReader()
{
    if (kernel_ == nullptr)
        kernel_ = &InterpolationKernel::instance();
}

double OctavePyramidReader::attach(const OctavePyramid* p)
{
    pyramid = p;
    crossfade = 0;
    const int length = p != nullptr ? p->length(0) : 0;
    if (length <= 0) {
        levelCount = 0;
        base = nullptr;
        return scale;
    }
    levelCount = 1;
    while ((int64_t(1) << levelCount) < length)
        ++levelCount;
    seat(level);
    return scale;
}

int OctavePyramidReader::levelFor(float s) const
{
    float magnitude = std::abs(s);
    if (!(magnitude > 0.0f))
        return 0;
    int exponent = 0;
    float mantissa =
        std::frexp(magnitude, &exponent);  // magnitude = mantissa * 2^exponent, 0.5 <= mantissa < 1
    int ceilLog2 = mantissa == 0.5f ? exponent - 1 : exponent;
    return std::clamp(levelCount + ceilLog2, 0, OctavePyramid::kLevels - 1);
}

void OctavePyramidReader::seat(int newLevel)
{
    level = newLevel;
    if (pyramid == nullptr || pyramid->empty()) {
        base = nullptr;
        return;
    }
    base = pyramid->data(level) - kTapsBefore;
    scale = std::ldexp(1.0, levelCount - level + 9);
}

void OctavePyramidReader::selectLevel(float s)
{
    crossfade = 0;
    step = s;
    seat(levelFor(s));
}

float OctavePyramidReader::advance(double phase, float s)
{
    if (base == nullptr)
        return 0.0f;
    if (s != step && crossfade == 0) {
        int newLevel = levelFor(s);
        if (newLevel != level) {
            previousScale = scale;
            previousBase = base;
            crossfade = kCrossfadeLength;
            seat(newLevel);
        }
        step = s;
    }
    const float current = readAt(base, phase * scale);
    if (crossfade == 0)
        return current;
    const float previous = readAt(previousBase, phase * previousScale);
    const float c = float(crossfade--);
    return current + (previous - current) * c / float(kCrossfadeLength);
}
