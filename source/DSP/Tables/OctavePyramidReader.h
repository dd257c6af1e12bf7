#pragma once
// Reads one octave pyramid at a phase through the interpolation kernel, choosing the level from
// the phase step and cross-fading over 64 samples when the level changes.
#include "source/DSP/Resampling/InterpolationKernel.h"
#include "source/DSP/Simd/CpuPath.h"
#include "source/DSP/Tables/LoopLevelPatches.h"
#include "source/DSP/Tables/OctavePyramid.h"

#include <algorithm>
#include <bit>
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
    // Takes a new step as the next advance would when no cross-fade runs and the step keeps the
    // level; false (nothing changed) when the advance would start a level cross-fade.
    bool followStep(float s)
    {
        if (s == step)
            return true;
        if (crossfade != 0 || levelFor(s) != level)
            return false;
        step = s;
        return true;
    }
    // ceil(log2 |s|) of a normal step, else kNoExponent: steps of one exponent take one level.
    static constexpr int kNoExponent = -1000;
    static int stepExponent(float s)
    {
        const uint32_t bits = std::bit_cast<uint32_t>(s) & 0x7fffffffu;
        if (bits - 0x00800000u >= 0x7f000000u)
            return kNoExponent;
        return int(bits >> 23) - 127 + ((bits & 0x7fffffu) != 0 ? 1 : 0);
    }
    // Whether a step reads at the current level.
    bool keepsLevel(float s) const { return levelFor(s) == level; }
    // The sample at phase (0 <= phase < 1 of the material's power-of-two length) for a phase step.
    float advance(double phase, float step);
    // advance() inlined into a caller's loop: Wide for code compiled for AVX2 (target
    // "avx2,fma"), which the caller runs only on the path CpuPath chose.
    template <bool Wide>
    [[gnu::always_inline]] inline float advanceOn(double phase, float step);
    // advance() inside a loop: with wrapEnd the kernel's taps at or past the loop's end read from
    // one loop length earlier, so that a read near the end hears the loop's start as a looping
    // player will next play it; with wrapStart the taps before the loop's start read from one
    // loop length later. With patches, the decimated levels near a wrapping bound are read from
    // the loop's own material (LoopLevelPatches) rather than from the file's beyond the bound.
    struct Loop
    {
        double start = 0.0;  // phase of the loop's first sample
        double end = 0.0;    // phase one past its last sample
        bool wrapStart = false;
        bool wrapEnd = false;
        LoopLevelPatches* patches = nullptr;
    };
    float advanceLooped(double phase, float step, const Loop& loop)
    {
        return advanceLoopedOn<false>(phase, step, loop);
    }
    template <bool Wide>
    [[gnu::always_inline]] inline float advanceLoopedOn(double phase, float step, const Loop& loop);
    // The sample at phase with the current levels and cross-fade, changing nothing.
    template <bool Wide>
    [[gnu::always_inline]] inline float peek(double phase) const;
    // The sample at phase for a step that changes from read to read (a phase warp's local rate),
    // changing nothing: of the level L where the step covers 1/2 to 1 of its samples (a step of
    // 2^(L - 1 + t) level-0 samples, 0 <= t < 1) and of the next one, weighed 1 - t and t, so that
    // the bandwidth follows the step without a seam. A level is never read faster than a sample a
    // step: past that, the kernel's images in its transition band would fold into the band below
    // 20 kHz even at four times the host rate. Steps below half a sample read level 0 alone, steps
    // past the last level (and NaN) the last level.
    template <bool Wide>
    [[gnu::always_inline]] inline float readBetweenLevels(double phase, float s) const;
    // One kernel read taken apart, for callers that gather many and read them side by side
    // (KernelReadBatch): the block under the first tap, the coefficient row and the fraction.
    struct KernelRead
    {
        const float* block = nullptr;
        const float* row = nullptr;
        float fraction = 0.0f;
    };
    // Whether advance() at this step reads through the plain kernel without taking a new step:
    // a level is seated, no cross-fade runs and the step is the one the level was chosen for.
    bool readsPlainly(float s) const { return base != nullptr && crossfade == 0 && s == step; }
    // The read advance() makes at phase when readsPlainly().
    [[gnu::always_inline]] void locate(double phase, KernelRead& r) const
    {
        const double position = phase * scale;
        const int64_t fixed = int64_t(position);
        r.fraction = float(position - double(fixed));
        r.block = base + (fixed >> 9);
        r.row = kernel_->coefficients(int(fixed & 511));
    }
    // Whether advanceLoopedOn() at phase reads through the plain kernel (no tap crosses a
    // wrapping bound), when readsPlainly().
    [[gnu::always_inline]] bool loopedReadIsPlain(double phase, const Loop& loop)
    {
        return !tapsWrap(scale, int64_t(phase * scale), loop, loopBounds_[0]);
    }
    // Whether advanceLoopedOn() reads through the plain kernel at both phases and every phase
    // between them, when readsPlainly(): both keep every tap clear of the wrapping bounds (a run
    // reaching past a bound answers false even where its reads beyond would be plain again).
    bool loopedReadsArePlainBetween(double a, double b, const Loop& loop)
    {
        LoopBounds& bounds = loopBounds_[0];
        if (bounds.loopStart != loop.start || bounds.loopEnd != loop.end || bounds.levelScale != scale ||
            bounds.patches != loop.patches)
            roundLoop(bounds, scale, loop);
        const int64_t end = bounds.end;
        const int64_t start = end - bounds.length;
        const auto clear = [&](double phase) {
            const int64_t first = (int64_t(phase * scale) >> 9) - kTapsBefore;
            return (!loop.wrapEnd || first + InterpolationKernel::kTaps <= end - bounds.margin) &&
                   (!loop.wrapStart || first >= start + bounds.margin);
        };
        return clear(a) && clear(b);
    }
    // Whether looped reads near the bounds at the current level come from loop patches.
    bool readsLoopPatches() const { return loopBounds_[0].patch != nullptr; }
    static const InterpolationKernel& kernel() { return *kernel_; }
    // The full-resolution material (level 0) and its power-of-two length; null when empty.
    const float* fullResolution() const
    {
        return pyramid != nullptr && !pyramid->empty() ? pyramid->data(0) : nullptr;
    }
    int fullLength() const { return levelCount > 0 ? 1 << levelCount : 0; }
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

    // The widest path of this processor, which the reader's first construction asked for.
    static CpuPath path() { return path_; }

    // One kernel read of a level at a position in 1/512 samples.
    template <bool Wide>
    [[gnu::always_inline]] inline float readAt(const float* levelBase, double position) const;

private:
    // A loop's bounds in one level's samples (its end and length, rounded), kept for the loop and
    // level they were last rounded for: one for the current level, one for the level fading out.
    struct LoopBounds
    {
        double loopStart = 0.0;
        double loopEnd = 0.0;
        double levelScale = 0.0;  // no level's scale: the first read rounds
        const LoopLevelPatches* patches = nullptr;
        int64_t end = 0;
        int64_t length = 0;
        // The loop's patch at the level, and what it was asked for (another reader sharing the
        // patches may have had it replaced since).
        const LoopLevelPatches::Patch* patch = nullptr;
        int64_t fullStart = 0;
        int64_t fullEnd = 0;
        int patchLevel = 0;
        int margin = 0;  // level samples inside each bound whose reads come from the patch
    };

    [[gnu::always_inline]] inline void followLevel(float step);
    template <bool Wide>
    [[gnu::always_inline]] inline float readLoopedAt(const float* levelBase, double levelScale, double phase,
                                                     const Loop& loop, LoopBounds& bounds) const;
    void roundLoop(LoopBounds& bounds, double levelScale, const Loop& loop) const;
    // Whether a read at a position (1/512 samples) of a level has taps across a wrapping bound, or
    // within the reach of one where the level is patched.
    [[gnu::always_inline]] bool tapsWrap(double levelScale, int64_t fixed, const Loop& loop,
                                         LoopBounds& bounds) const
    {
        constexpr int kTaps = InterpolationKernel::kTaps;
        const int64_t first = (fixed >> 9) - kTapsBefore;  // the level's sample under the first tap
        if (bounds.loopStart != loop.start || bounds.loopEnd != loop.end || bounds.levelScale != levelScale ||
            bounds.patches != loop.patches)
            roundLoop(bounds, levelScale, loop);
        const int64_t end = bounds.end;
        const int64_t length = bounds.length;
        const int64_t start = end - length;
        const bool pastEnd = loop.wrapEnd && first + kTaps > end - bounds.margin;
        const bool beforeStart = loop.wrapStart && first < start + bounds.margin;
        return !(length < 1 || !(pastEnd || beforeStart) || first + kTaps <= start || first >= end + kTaps);
    }
    // A read near a wrapping bound of a patched level: the kernel's taps from the patch.
    float readPatched(const float* levelBase, int64_t position, float fraction, const Loop& loop,
                      LoopBounds& bounds) const;
    // A read whose taps cross a wrapping bound: the taps past it come from the loop's other end.
    float readWrapped(const float* levelBase, int64_t position, float fraction, int64_t start, int64_t end,
                      int64_t length, const Loop& loop) const;
    // Level count + ceil(log2 |step|), clamped: inline for a normal step, the rest (zero,
    // subnormal, infinite, NaN) out of line.
    int levelFor(float step) const
    {
        const int ceilLog2 = stepExponent(step);
        if (ceilLog2 == kNoExponent)
            return levelForUnusual(step);
        return std::clamp(levelCount + ceilLog2, 0, OctavePyramid::kLevels - 1);
    }
    int levelForUnusual(float step) const;
    void seat(int newLevel);
    void readBlockBaseline(const double* phases, const float* steps, float* out, int count);
#if defined(__x86_64__) && defined(__GNUC__)
    void readBlockAvx2(const double* phases, const float* steps, float* out, int count);
#endif

    LoopBounds loopBounds_[2];

    static inline const InterpolationKernel* kernel_ = nullptr;
    static inline CpuPath path_ = CpuPath::Baseline;
};

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVA_READER_WIDE 1
#endif

template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::readAt(const float* levelBase, double position) const
{
    const int64_t fixed = int64_t(position);
    const float fraction = float(position - double(fixed));
#if defined(NORVA_READER_WIDE)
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
    followLevel(s);
    const float current = readAt<Wide>(base, phase * scale);
    if (crossfade == 0)
        return current;
    const float previous = readAt<Wide>(previousBase, phase * previousScale);
    const float c = float(crossfade--);
    return current + (previous - current) * c / float(kCrossfadeLength);
}

[[gnu::always_inline]] inline void OctavePyramidReader::followLevel(float s)
{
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
}

template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::advanceLoopedOn(double phase, float s,
                                                                         const Loop& loop)
{
    if (base == nullptr)
        return 0.0f;
    followLevel(s);
    const float current = readLoopedAt<Wide>(base, scale, phase, loop, loopBounds_[0]);
    if (crossfade == 0)
        return current;
    const float previous = readLoopedAt<Wide>(previousBase, previousScale, phase, loop, loopBounds_[1]);
    const float c = float(crossfade--);
    return current + (previous - current) * c / float(kCrossfadeLength);
}

template <bool Wide>
[[gnu::always_inline]] inline float
OctavePyramidReader::readLoopedAt(const float* levelBase, double levelScale, double phase, const Loop& loop,
                                  LoopBounds& bounds) const
{
    const double position = phase * levelScale;
    const auto fixed = int64_t(position);
    if (!tapsWrap(levelScale, fixed, loop, bounds))
        return readAt<Wide>(levelBase, position);
    if (bounds.patch != nullptr)
        return readPatched(levelBase, fixed, float(position - double(fixed)), loop, bounds);
    return readWrapped(levelBase, fixed, float(position - double(fixed)), bounds.end - bounds.length,
                       bounds.end, bounds.length, loop);
}

template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::readBetweenLevels(double phase, float s) const
{
    if (base == nullptr)
        return 0.0f;
    // Twice the step in level-0 samples: its exponent is the level, its mantissa less one the weight.
    const uint32_t bits = std::bit_cast<uint32_t>(s * float(2 << levelCount)) & 0x7fffffffu;
    int low = int(bits >> 23) - 127;
    float t = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u) - 1.0f;
    if (low < 0 || low >= OctavePyramid::kLevels - 1) {
        low = low < 0 ? 0 : OctavePyramid::kLevels - 1;
        t = 0.0f;
    }
    // 2^(levelCount - level + 9), as seat() builds it.
    const double lowScale = std::bit_cast<double>(uint64_t(1023 + levelCount - low + 9) << 52);
    const float v = readAt<Wide>(pyramid->data(low) - kTapsBefore, phase * lowScale);
    if (t == 0.0f)
        return v;
    const float w = readAt<Wide>(pyramid->data(low + 1) - kTapsBefore, phase * (0.5 * lowScale));
    return v + (w - v) * t;
}

template <bool Wide>
[[gnu::always_inline]] inline float OctavePyramidReader::peek(double phase) const
{
    if (base == nullptr)
        return 0.0f;
    const float current = readAt<Wide>(base, phase * scale);
    if (crossfade == 0)
        return current;
    const float previous = readAt<Wide>(previousBase, phase * previousScale);
    return current + (previous - current) * float(crossfade) / float(kCrossfadeLength);
}
