/*
 * Turns a phase into interpolated samples of one pyramid level, choosing that level from the phase
 * step. Attaching or selecting a level goes through seat(), which sets the base pointer and scale
 * that later reads multiply the phase by. A plain read goes from there straight to the kernel. A
 * looped read first rounds the loop to level samples, keeps that result until the loop or level
 * changes, and near a wrapping bound takes its taps from a patch or gathers them one by one.
 */
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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
    // A running fade would go on reading previousBase, which points into the pyramid bound before.
    crossfade = 0;
    const int length = p != nullptr ? p->length(0) : 0;
    if (length <= 0) {
        levelCount = 0;
        base = nullptr;
        return scale;
    }
    // The smallest e >= 1 with 2^e >= length.
    levelCount = std::max(1, int(std::bit_width(unsigned(length - 1))));
    // The level stays but its scale follows the new levelCount: 600 samples give levelCount 10, so
    // phase 1 stands for 1024 samples.
    seat(level);
    return scale;
}

int OctavePyramidReader::levelForUnusual(float s) const
{
    float magnitude = std::abs(s);
    // Written as a negated comparison so that NaN takes level 0 along with zero.
    if (!(magnitude > 0.0f))
        return 0;
    int ceilLog2 = 0;
    if (magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max()) {
        // A normal number: its exponent, one more when any mantissa bit is set.
        const auto bits = std::bit_cast<uint32_t>(magnitude);
        ceilLog2 = int(bits >> 23) - 127 + ((bits & 0x7fffffu) != 0 ? 1 : 0);
    } else {
        int exponent = 0;
        const float mantissa =
            std::frexp(magnitude, &exponent);  // magnitude = mantissa * 2^exponent, 0.5 <= mantissa < 1
        // An exact power of two has mantissa 0.5: 2^-130 comes back as 0.5 and exponent -129, and
        // its ceiling is -130.
        ceilLog2 = mantissa == 0.5f ? exponent - 1 : exponent;
    }
    // With levelCount 11, a step of 0.003 has ceiling -8 and takes level 3: its 6.1
    // full-resolution samples become 0.77 of a level sample.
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
    // 2^(levelCount - level + 9), built from its exponent (a normal number for every level).
    scale = std::bit_cast<double>(uint64_t(1023 + levelCount - level + 9) << 52);
}

void OctavePyramidReader::selectLevel(float s)
{
    crossfade = 0;
    step = s;
    seat(levelFor(s));
}

float OctavePyramidReader::advance(double phase, float s)
{
    return advanceOn<false>(phase, s);
}

void OctavePyramidReader::roundLoop(LoopBounds& bounds, double levelScale, const Loop& loop) const
{
    // The loop in the level's samples (a fraction at the decimated levels, rounded).
    const double perSample = levelScale / double(InterpolationKernel::kPhases);
    // These four fields are the key that tapsWrap() compares, so they are set before the early
    // returns below.
    bounds.loopStart = loop.start;
    bounds.loopEnd = loop.end;
    bounds.levelScale = levelScale;
    bounds.patches = loop.patches;
    bounds.end = int64_t(std::llround(loop.end * perSample));
    bounds.length = int64_t(std::llround((loop.end - loop.start) * perSample));
    bounds.patch = nullptr;
    bounds.margin = 0;
    if (loop.patches == nullptr || pyramid == nullptr || levelCount <= 0)
        return;
    // levelScale is 2^(levelCount - level + 9).
    const int levelOfScale = levelCount + 9 - std::ilogb(levelScale);
    const auto full = double(int64_t(1) << levelCount);
    bounds.fullStart = int64_t(std::llround(loop.start * full));
    bounds.fullEnd = int64_t(std::llround(loop.end * full));
    // Taken from the scale, not from the member level, because the bounds of the level fading out
    // are rounded here too.
    bounds.patchLevel = levelOfScale;
    bounds.patch = loop.patches->find(pyramid, levelOfScale, bounds.fullStart, bounds.fullEnd);
    if (bounds.patch == nullptr)
        return;
    // The patch rounds both bounds separately, and the length must agree with them: [101, 1000) at
    // level 1 becomes 51 to 500, length 449, where rounding the length alone gives 450.
    bounds.end = bounds.patch->endBound;
    bounds.length = bounds.patch->endBound - bounds.patch->startBound;
    bounds.margin = LoopLevelPatches::kReach;
}

float OctavePyramidReader::readPatched(const float* levelBase, int64_t position, float fraction,
                                       const Loop& loop, LoopBounds& bounds) const
{
    constexpr int kTaps = InterpolationKernel::kTaps;
    const LoopLevelPatches::Patch* p = bounds.patch;
    // Patches are overwritten in place, so the kept pointer may now hold another loop's samples;
    // compare before use and ask again on a mismatch.
    if (p->pyramid != pyramid || p->level != bounds.patchLevel || p->loopStart != bounds.fullStart ||
        p->loopEnd != bounds.fullEnd) {
        p = loop.patches->find(pyramid, bounds.patchLevel, bounds.fullStart, bounds.fullEnd);
        bounds.patch = p;
    }
    const int64_t first = (position >> 9) - kTapsBefore;
    const float* taps = nullptr;
    if (p != nullptr && loop.wrapEnd && first + kTaps > p->endBound - LoopLevelPatches::kReach) {
        // With endBound 501 the patch begins at sample 429, so a first tap at 450 has index 21.
        const int64_t j = first - (p->endBound - LoopLevelPatches::kInside);
        if (j >= 0 && j + kTaps <= LoopLevelPatches::kLength)
            taps = p->end.data() + j;
    } else if (p != nullptr && loop.wrapStart && first < p->startBound + LoopLevelPatches::kReach) {
        const int64_t j = first - (p->startBound - LoopLevelPatches::kOutside);
        if (j >= 0 && j + kTaps <= LoopLevelPatches::kLength)
            taps = p->start.data() + j;
    }
    // Reached when no patch is left or the taps do not all fit inside it.
    if (taps == nullptr)
        return readWrapped(levelBase, position, fraction, bounds.end - bounds.length, bounds.end,
                           bounds.length, loop);
    return kernel_->read(taps, int(position & 511), fraction);
}

float OctavePyramidReader::readWrapped(const float* levelBase, int64_t position, float fraction,
                                       int64_t start, int64_t end, int64_t length, const Loop& loop) const
{
    constexpr int kTaps = InterpolationKernel::kTaps;
    const int64_t first = (position >> 9) - kTapsBefore;
    alignas(16) float taps[kTaps];
    for (int t = 0; t < kTaps; ++t) {
        int64_t k = first + t;
        // The second addition of length keeps the remainder from going negative: with start 100
        // and length 50, k = 98 becomes 148. tapsWrap() has already turned away lengths below 1.
        if ((loop.wrapEnd && k >= end) || (loop.wrapStart && k < start))
            k = start + ((k - start) % length + length) % length;
        // k counts from the level's first data sample, while levelBase lies kTapsBefore samples
        // earlier.
        taps[t] = levelBase[k + kTapsBefore];
    }
    return kernel_->read(taps, int(position & 511), fraction);
}

void OctavePyramidReader::readBlockBaseline(const double* phases, const float* steps, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = advanceOn<false>(phases[i], steps[i]);
}

#if defined(NORVA_WIDE_TARGET)
// A function of its own, because the target attribute applies to a whole function and
// advanceOn<true> is inlined into it.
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
