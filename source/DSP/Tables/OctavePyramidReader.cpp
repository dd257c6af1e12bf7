#include "source/DSP/Tables/OctavePyramidReader.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVA_WIDE_TARGET __attribute__((target("avx2,fma")))
#endif

OctavePyramidReader::OctavePyramidReader()
{
    if (kernel_ == nullptr) {
        kernel_ = &InterpolationKernel::instance();
        path_ = detectedCpuPath();
    }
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

// Inlined into each path's block loop, so the wide instantiation compiles with that path's
// instructions.
template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::readAt(const float* levelBase, double position) const
{
    const int64_t fixed = int64_t(position);
    const float fraction = float(position - double(fixed));
#if defined(NORVA_WIDE_TARGET)
    if constexpr (Wide)
        return kernel_->readAvx2(levelBase + (fixed >> 9), int(fixed & 511), fraction);
#endif
    return kernel_->read(levelBase + (fixed >> 9), int(fixed & 511), fraction);
}

template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::advanceOn(double phase, float s)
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
    const float current = readAt<Wide>(base, phase * scale);
    if (crossfade == 0)
        return current;
    const float previous = readAt<Wide>(previousBase, phase * previousScale);
    const float c = float(crossfade--);
    return current + (previous - current) * c / float(kCrossfadeLength);
}

float OctavePyramidReader::advance(double phase, float s)
{
    return advanceOn<false>(phase, s);
}

void OctavePyramidReader::readBlockBaseline(const double* phases, const float* steps, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = advanceOn<false>(phases[i], steps[i]);
}

#if defined(NORVA_WIDE_TARGET)
NORVA_WIDE_TARGET void OctavePyramidReader::readBlockAvx2(const double* phases, const float* steps,
                                                          float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = advanceOn<true>(phases[i], steps[i]);
}
#endif

void OctavePyramidReader::readBlock(CpuPath path, const double* phases, const float* steps, float* out,
                                    int count)
{
#if defined(NORVA_WIDE_TARGET)
    if (path == CpuPath::Avx2) {
        readBlockAvx2(phases, steps, out, count);
        return;
    }
#endif
    readBlockBaseline(phases, steps, out, count);
}
