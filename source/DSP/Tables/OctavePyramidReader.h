#pragma once
// Reads one octave pyramid at a phase through the interpolation kernel, choosing the level from
// the phase step and cross-fading over 64 samples when the level changes.
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/DSP/Simd/CpuPath.h"
#include "source/DSP/Tables/OctavePyramid.h"

#include <cstdint>

class OctavePyramidReader
{
public:
    static constexpr int kCrossfadeLength = 64;
    // Samples of the kernel before the read point.
    static constexpr int kTapsBefore = 7;

    // The first reader made in the process builds the interpolation kernel.
    OctavePyramidReader();

    // Binds the pyramid: the level count becomes the smallest e >= 1 with 2^e >= the length of
    // level 0 (0 for an empty pyramid); keeps the current level and clears a running cross-fade.
    // Returns the scale of the current level.
    double attach(const OctavePyramid* pyramid);
    // Level count + ceil(log2 |step|), clamped to 0..11, without a cross-fade.
    void selectLevel(float step);
    // The sample at phase (0 <= phase < 1 of the material's power-of-two length) for a phase step.
    float advance(double phase, float step);
    // advance() for `count` samples, on the widest path of this processor (chosen once per block).
    void readBlock(const double* phases, const float* steps, float* out, int count)
    {
        readBlock(path_, phases, steps, out, count);
    }
    // The same on a given path (the processor must run it); both paths give the same samples
    // within float rounding of the summation order.
    void readBlock(CpuPath path, const double* phases, const float* steps, float* out, int count);

    // State, in the order the oscillators copy it.
    float step = 1.0f;            // the step the level was last chosen for
    int crossfade = 0;            // remaining samples of a level cross-fade
    double scale = 1.0;           // 1/512-sample positions per unit of phase at the level
    const float* base = nullptr;  // the level's data, 7 samples back
    double previousScale = 1.0;   // the level being faded out
    const float* previousBase = nullptr;
    const OctavePyramid* pyramid = nullptr;
    int level = 0;
    int levelCount = 0;

private:
    int levelFor(float step) const;
    void seat(int newLevel);
    template <bool Wide>
    float advanceOn(double phase, float step);
    template <bool Wide>
    float readAt(const float* levelBase, double position) const;
    void readBlockBaseline(const double* phases, const float* steps, float* out, int count);
#if defined(__x86_64__) && defined(__GNUC__)
    void readBlockAvx2(const double* phases, const float* steps, float* out, int count);
#endif

    static inline const InterpolationKernel* kernel_ = nullptr;
    static inline CpuPath path_ = CpuPath::Baseline;
};
