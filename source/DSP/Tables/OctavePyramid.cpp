#include "source/DSP/Tables/OctavePyramid.h"

#include "source/DSP/Resampling/MinimaxDesign.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <immintrin.h>
#endif

// Design of the one-shot filter F.
//
// F is a symmetric 113-tap low-pass FIR: flat within +-0.1 % up to 0.22 of the input rate,
// -3.8 dB at 0.24, -14 dB at 0.25, below -74 dB at 0.27 and below -130 dB from 0.28, with its
// central taps, end taps and sum fixed (kFixedTaps, kTapSum). Its 57 distinct taps are the
// weighted minimax fit of: 1 on [0, 0.22] within 0.001; 0 on [0.27, 0.28) within 1.8e-4 and on
// [0.28, 0.5] within 3e-7; with the fixed taps and the sum as exact constraints. (A Kaiser-windowed
// sinc of cutoff 0.2433 and beta 8.25 comes within 5e-4 of it but misses the stopband.)
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFilterTaps = 113;
constexpr int kFilterCentre = 56;
struct FixedTap
{
    int distance;  // from the centre tap
    double value;
};
constexpr FixedTap kFixedTaps[] = {
    {0, 0.48660585}, {1, 0.31764889}, {2, 0.01331982}, {3, -0.10413300}, {56, -0.0000106983}};
constexpr double kTapSum = 1.0009006;

// Filter output samples that land in each pad of a one-shot level, before the data.
constexpr int kFilteredPad = 28;

int levelLength(int n, int level)
{
    return int((int64_t(n) + (int64_t(1) << level) - 1) >> level);
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Sum over the 113 taps of x[m] * F[m].
float filterAt(const float* x, const float* f)
{
#if defined(__SSE__)
    __m128 acc = _mm_setzero_ps();
    for (int m = 0; m < kFilterTaps - 1; m += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(x + m), _mm_loadu_ps(f + m)));
    acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
    acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 0x55));
    return _mm_cvtss_f32(acc) + x[kFilterTaps - 1] * f[kFilterTaps - 1];
#else
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int m = 0; m < kFilterTaps - 1; ++m)
        lanes[m & 3] += x[m] * f[m];
    return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]) + x[kFilterTaps - 1] * f[kFilterTaps - 1];
#endif
}

void buildOneShotLevels(OctavePyramid& pyramid, int n)
{
    const float* f = oneShotPyramidFilter().data();
    const int pad = pyramid.pad;
    for (int i = 1; i < OctavePyramid::kLevels; ++i) {
        const float* in = pyramid.levels[i - 1].data();
        float* out = pyramid.levels[i].data() + pad - kFilteredPad;
        const int count = levelLength(n, i) + 2 * kFilteredPad;
        for (int j = 0; j < count; ++j)
            out[j] = filterAt(in + 2 * j, f);
    }
}

// Bin k of a real spectrum in the ordered layout set to zero; the real part only when realOnly.
void zeroBin(float* spectrum, int n, int k, bool realOnly)
{
    if (k == 0 || k == n / 2) {
        spectrum[k == 0 ? 0 : 1] = 0.0f;
        return;
    }
    spectrum[2 * k] = 0.0f;
    if (!realOnly)
        spectrum[2 * k + 1] = 0.0f;
}

void fillPeriodicPads(OctavePyramid& pyramid, int n)
{
    const int pad = pyramid.pad;
    for (int i = 0; i < OctavePyramid::kLevels; ++i) {
        const int length = levelLength(n, i);
        float* data = pyramid.data(i);
        for (int q = 1; q <= pad; ++q) {
            data[-q] = data[((-q % length) + length) % length];
            data[length - 1 + q] = data[(q - 1) % length];
        }
    }
}

}  // namespace

std::array<double, 113> designOneShotPyramidFilter()
{
    constexpr int distinct = kFilterCentre + 1;
    struct Band
    {
        double from, to;
        int points;
        double target, tolerance;
        bool includeEnd;
    };
    const Band bands[] = {{0.0, 0.22, 100, 1.0, 0.001, true},
                          {0.27, 0.28, 10, 0.0, 1.8e-4, false},
                          {0.28, 0.5, 150, 0.0, 3e-7, true}};
    int rows = 0;
    for (const Band& b : bands)
        rows += b.points;
    MinimaxProblem problem;
    problem.response = DenseMatrix(rows, distinct);
    int r = 0;
    for (const Band& b : bands) {
        for (int i = 0; i < b.points; ++i, ++r) {
            double f = b.from + (b.to - b.from) * i / (b.includeEnd ? b.points - 1 : b.points);
            for (int k = 0; k < distinct; ++k)
                problem.response(r, k) = k == 0 ? 1.0 : 2.0 * std::cos(2.0 * kPi * f * k);
            problem.target.push_back(b.target);
            problem.tolerance.push_back(b.tolerance);
        }
    }
    const int fixedCount = int(std::size(kFixedTaps));
    problem.constraints = DenseMatrix(fixedCount + 1, distinct);
    for (int c = 0; c < fixedCount; ++c) {
        problem.constraints(c, kFixedTaps[c].distance) = 1.0;
        problem.constraintValues.push_back(kFixedTaps[c].value);
    }
    for (int k = 0; k < distinct; ++k)
        problem.constraints(fixedCount, k) = k == 0 ? 1.0 : 2.0;
    problem.constraintValues.push_back(kTapSum);
    problem.iterations = 100;
    std::vector<double> half = solveMinimax(problem).coefficients;

    std::array<double, 113> taps{};
    for (int k = 0; k < distinct; ++k)
        taps[kFilterCentre - k] = taps[kFilterCentre + k] = half[k];
    for (const FixedTap& t : kFixedTaps)
        taps[kFilterCentre - t.distance] = taps[kFilterCentre + t.distance] = t.value;
    return taps;
}

const std::array<float, 113>& oneShotPyramidFilter()
{
    static const std::array<float, 113> taps = [] {
        std::array<double, 113> designed = designOneShotPyramidFilter();
        std::array<float, 113> t{};
        for (int m = 0; m < kFilterTaps; ++m)
            t[m] = float(designed[m]);
        return t;
    }();
    return taps;
}

bool OctavePyramidBuilder::prepare(int n)
{
    if (n == size_ && setup_ != nullptr)
        return true;
    if (!isPowerOfTwo(n))
        return false;
    if (n == 1)
        return true;  // a single sample needs no transform
    setup_ = fft::Setup::get(n, fft::Kind::Real);
    if (setup_ == nullptr) {
        size_ = 0;
        return false;
    }
    size_ = n;
    spectrum_.resize(setup_->floatCount());
    result_.resize(setup_->floatCount());
    work_.resize(setup_->workFloatCount());
    return true;
}

bool buildOctavePyramid(OctavePyramidBuilder& builder, OctavePyramid& pyramid, int n, const float* input,
                        bool periodic, float gain)
{
    auto makeEmpty = [&pyramid] {
        for (auto& level : pyramid.levels)
            level.clear();
        pyramid.pad = 0;
    };
    if (n <= 0 || (periodic && !builder.prepare(n))) {
        makeEmpty();
        return n <= 0;
    }

    // Lay the levels out again only when the length or the kind of material changed.
    const int pad = periodic ? OctavePyramid::kPeriodicPad : OctavePyramid::kOneShotPad;
    if (pyramid.empty() || pyramid.pad != pad || pyramid.length(0) != n) {
        pyramid.pad = pad;
        for (int i = 0; i < OctavePyramid::kLevels; ++i)
            pyramid.levels[i].assign(2 * pad + levelLength(n, i), 0.0f);
    }

    // Material that is no number or infinite (a damaged file) reads as silence.
    float* level0 = pyramid.data(0);
    for (int k = 0; k < n; ++k) {
        const float v = input[k] * gain;
        level0[k] = std::isfinite(v) ? v : 0.0f;
    }

    if (!periodic) {
        buildOneShotLevels(pyramid, n);
        return true;
    }

    if (n == 1) {
        // A single sample is its own DC.
        for (int i = 1; i < OctavePyramid::kLevels; ++i)
            pyramid.data(i)[0] = level0[0];
    } else {
        float* spectrum = builder.spectrum_.data();
        float* result = builder.result_.data();
        float* work = builder.work_.data();
        const fft::Setup& setup = *builder.setup_;
        std::memcpy(spectrum, level0, sizeof(float) * std::size_t(n));
        setup.transformOrdered(spectrum, spectrum, work, fft::Direction::Forward);
        const float scale = 1.0f / float(n);
        for (int k = 0; k < n; ++k)
            spectrum[k] *= scale;
        spectrum[1] = 0.0f;  // Nyquist

        // The spectrum is cut cumulatively: level i keeps bins 0 .. n >> (i + 1).
        for (int i = 1; i < OctavePyramid::kLevels; ++i) {
            const int u = n >> (i + 1);
            if (u >= 1) {
                for (int k = u + 1; k <= 2 * u - 1; ++k)
                    zeroBin(spectrum, n, k, false);
                // The imaginary part of bin 2u is zero at every position level i keeps.
                if (4 * u < n)
                    zeroBin(spectrum, n, 2 * u, true);
            } else if (n / 2 >= 1) {
                zeroBin(spectrum, n, 1, false);
            }
            setup.transformOrdered(spectrum, result, work, fft::Direction::Backward);
            float* data = pyramid.data(i);
            const int length = levelLength(n, i);
            for (int q = 0; q < length; ++q)
                data[q] = result[std::size_t(q) << i];
        }
    }
    fillPeriodicPads(pyramid, n);
    return true;
}
