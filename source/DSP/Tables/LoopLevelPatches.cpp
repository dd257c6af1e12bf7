#include "source/DSP/Tables/LoopLevelPatches.h"

#include <vector>

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace {

// The one-pass filters of levels 1 .. kMaxLevel, one after the other, and where each begins.
struct LevelFilters
{
    std::vector<float> taps;
    std::array<int, LoopLevelPatches::kMaxLevel + 2> begin{};
};

// Level i sample k is the sum over m of h_i[m] x[2^i k - c_i + m]: h_1 is the half-band filter F,
// and h_i[2^(i-1) t + m] gathers F[t] h_(i-1)[m], c_i = 56 2^(i-1) + c_(i-1).
const LevelFilters& levelFilters()
{
    static const LevelFilters filters = [] {
        LevelFilters f;
        const std::array<float, 113>& half = oneShotPyramidFilter();
        std::vector<double> previous(half.begin(), half.end());
        f.begin[1] = 0;
        f.taps.assign(previous.begin(), previous.end());
        for (int level = 2; level <= LoopLevelPatches::kMaxLevel; ++level) {
            const int stride = 1 << (level - 1);
            std::vector<double> h(size_t(stride) * 112 + previous.size(), 0.0);
            for (size_t t = 0; t < half.size(); ++t)
                for (size_t m = 0; m < previous.size(); ++m)
                    h[size_t(stride) * t + m] += double(half[t]) * previous[m];
            f.begin[size_t(level)] = int(f.taps.size());
            f.taps.insert(f.taps.end(), h.begin(), h.end());
            previous = std::move(h);
        }
        f.begin[LoopLevelPatches::kMaxLevel + 1] = int(f.taps.size());
        return f;
    }();
    return filters;
}

float patchDot(const float* x, const float* h, int n)
{
    int m = 0;
    float sum = 0.0f;
#if defined(__SSE__)
    __m128 acc = _mm_setzero_ps();
    for (; m + 4 <= n; m += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + m), _mm_loadu_ps(h + m)));
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 0x55));
    sum = _mm_cvtss_f32(acc);
#endif
    for (; m < n; ++m)
        sum += x[m] * h[m];
    return sum;
}

// Level sample k of the endlessly repeated loop [start, start + length) of x: the level's
// filter over the material, each run between two wraps in one pass.
float loopedLevelSample(const float* x, int64_t start, int64_t length, int level, int64_t k)
{
    int taps = 0;
    const float* h = LoopLevelPatches::levelFilter(level, taps);
    const int64_t centre = (taps - 1) / 2;
    int64_t n = (k << level) - centre;  // the full-resolution sample under the first tap
    float sum = 0.0f;
    for (int m = 0; m < taps;) {
        const int64_t j = start + ((n - start) % length + length) % length;
        const int run = int(std::min<int64_t>(taps - m, start + length - j));
        sum += patchDot(x + j, h + m, run);
        m += run;
        n += run;
    }
    return sum;
}

}  // namespace

LoopLevelPatches::LoopLevelPatches()
{
    levelFilters();  // made here, never on the audio thread
}

const float* LoopLevelPatches::levelFilter(int level, int& taps)
{
    const LevelFilters& f = levelFilters();
    taps = f.begin[size_t(level) + 1] - f.begin[size_t(level)];
    return f.taps.data() + f.begin[size_t(level)];
}

int64_t LoopLevelPatches::levelBound(int64_t fullResolution, int level)
{
    return (fullResolution + (int64_t(1) << (level - 1))) >> level;
}

void LoopLevelPatches::clear()
{
    for (Patch& p : patches_)
        p.pyramid = nullptr;
    next_ = 0;
}

const LoopLevelPatches::Patch* LoopLevelPatches::find(const OctavePyramid* pyramid, int level,
                                                      int64_t loopStart, int64_t loopEnd)
{
    if (pyramid == nullptr || pyramid->empty() || pyramid->pad != OctavePyramid::kOneShotPad || level < 1 ||
        level > kMaxLevel || loopStart < 0 || loopEnd <= loopStart || loopEnd > pyramid->length(0))
        return nullptr;
    for (const Patch& p : patches_)
        if (p.pyramid == pyramid && p.level == level && p.loopStart == loopStart && p.loopEnd == loopEnd)
            return &p;
    Patch& p = patches_[size_t(next_)];
    next_ = (next_ + 1) % kKept;
    p.pyramid = pyramid;
    p.level = level;
    p.loopStart = loopStart;
    p.loopEnd = loopEnd;
    make(p);
    return &p;
}

void LoopLevelPatches::make(Patch& p)
{
    const float* x = p.pyramid->data(0);
    const int64_t length = p.loopEnd - p.loopStart;
    p.endBound = levelBound(p.loopEnd, p.level);
    p.startBound = levelBound(p.loopStart, p.level);
    for (int j = 0; j < kLength; ++j) {
        p.end[size_t(j)] = loopedLevelSample(x, p.loopStart, length, p.level, p.endBound - kInside + j);
        p.start[size_t(j)] = loopedLevelSample(x, p.loopStart, length, p.level, p.startBound - kOutside + j);
    }
}
