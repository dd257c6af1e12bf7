#include "source/DSP/Oscillators/SpectralFFT.h"

#include "source/DSP/Oscillators/SpectralComplex.h"

#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr int32_t kN = SpectralFFT::kSize;
constexpr int32_t kM = SpectralFFT::kBins;

// I0(sqrt(y) * 2) by its power series, the terms summed while the next one exceeds 0.0001.
double besselI0Series(double y)
{
    double sum = 1.0;
    double term = 1.0;
    for (int j = 1; j < 1000; ++j) {
        term *= y / (double(j) * double(j));
        if (term <= 0.0001)
            break;
        sum += term;
    }
    return sum;
}

void buildTables(SpectralTables& t)
{
    constexpr double kBetaSquared = 196.0;
    const double i0Beta = besselI0Series(kBetaSquared / 4.0);
    for (int32_t n = 0; n < kN; ++n) {
        const double x = (2.0 * n + 1.0) / kN - 1.0;
        t.kaiser[n] = float(besselI0Series(kBetaSquared * (1.0 - x * x) / 4.0) / i0Beta);
        t.synthesis[n] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * n / kN));
    }
    double rootSum = 0.0;
    for (int32_t j = 0; j < kN / 4; ++j) {
        double s = 0.0;
        for (int32_t m = 0; m < 4; ++m)
            s += double(t.synthesis[j + 1024 * m]) * double(t.kaiser[j + 1024 * m]);
        const double root = std::sqrt(s);
        for (int32_t m = 0; m < 4; ++m)
            t.synthesis[j + 1024 * m] = float(t.synthesis[j + 1024 * m] / root);
        rootSum += root;
    }
    const double unity = 1.0 / (4.0 * rootSum / (kN / 4));
    for (int32_t n = 0; n < kN; ++n)
        t.synthesisUnity[n] = float(t.synthesis[n] * unity);
    for (int32_t k = 0; k < kM; ++k) {
        const double a = M_PI * (2.0 * k + 1.0) / 4.0;
        t.advance[2 * k] = float(std::cos(a));
        t.advance[2 * k + 1] = float(std::sin(a));
        const double r = -M_PI * (2.0 * k + 1.0) / kN;
        t.rotation[2 * k] = float(std::cos(r));
        t.rotation[2 * k + 1] = float(std::sin(r));
        const double w = -M_PI * k / kM;
        t.twiddle[2 * k] = float(std::cos(w));
        t.twiddle[2 * k + 1] = float(std::sin(w));
    }
    for (int32_t k = 0; k <= kM; ++k)
        t.shapePosition[k] = 187.1911 + 244.0527 * std::log(k + 0.5);
}

// The sign the forward transform gives bin k besides i (-1)^k: -1 for k = 0..1022 and 1024.
float binSign(int32_t k)
{
    const float s = (k <= 1022 || k == 1024) ? -1.0f : 1.0f;
    return (k & 1) ? -s : s;
}

}  // namespace

const SpectralTables& SpectralTables::instance()
{
    static std::once_flag once;
    static std::unique_ptr<SpectralTables> tables;
    std::call_once(once, [] {
        tables = std::make_unique<SpectralTables>();
        buildTables(*tables);
    });
    return *tables;
}

namespace {

#define NORVA_SPECTRAL_FFT_AVX2 __attribute__((target("avx2,fma")))

// The four bins' order reversed.
NORVA_SPECTRAL_FFT_AVX2 inline __m256 reversedBins(__m256 v)
{
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0x1b));
}
// The rotations of four bins with their imaginary parts negated.
NORVA_SPECTRAL_FFT_AVX2 inline __m256 conjugated(const float* at)
{
    const __m256 imaginary = _mm256_castsi256_ps(_mm256_set1_epi64x(int64_t(0x8000000000000000ull)));
    return _mm256_xor_ps(_mm256_loadu_ps(at), imaginary);
}

// The inverse's first step four bins k and their partners 2047 - k at a time, as
// SpectralFFT::inverse writes it one pair at a time.
NORVA_SPECTRAL_FFT_AVX2 void unfoldWide(const float* in, const float* rotation, float* z)
{
    using namespace spectral;
    // Y = i (-1)^k S: (-g S.im, g S.re) with g = 1 for even k.
    const __m256 signs = _mm256_setr_ps(-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const auto y = [&](const float* at) NORVA_SPECTRAL_FFT_AVX2 {
        return _mm256_mul_ps(swapParts4(_mm256_loadu_ps(at)), signs);
    };
    // E = (A + conj(B)) / 2, O = (A - conj(B)) conj(rotation) / 2, Z = E + i O.
    const auto z4 = [&](__m256 a, __m256 b, __m256 r) NORVA_SPECTRAL_FFT_AVX2 {
        const __m256 sum = _mm256_add_ps(a, b), difference = _mm256_sub_ps(a, b);
        const __m256 e = _mm256_mul_ps(half, joinParts4(sum, difference));
        const __m256 d = _mm256_mul_ps(half, joinParts4(difference, sum));
        const __m256 o = swapParts4(mul4(d, r));
        return joinParts4(_mm256_sub_ps(e, o), _mm256_add_ps(e, o));
    };
    for (int32_t k = 0; k < kM / 2; k += 4) {
        const int32_t j = kM - 4 - k;
        const __m256 a = y(in + 2 * k), b = reversedBins(y(in + 2 * j));
        _mm256_storeu_ps(z + 2 * k, z4(a, b, conjugated(rotation + 2 * k)));
        _mm256_storeu_ps(z + 2 * j, reversedBins(z4(b, a, reversedBins(conjugated(rotation + 2 * j)))));
    }
}

// The inverse's last step four samples pairs at a time: Z times the conjugate twiddle, scaled.
NORVA_SPECTRAL_FFT_AVX2 void twiddleWide(const float* z, const float* twiddle, float scale, float* out)
{
    const __m256 factor = _mm256_set1_ps(scale);
    for (int32_t m = 0; m < kM; m += 4)
        _mm256_storeu_ps(
            out + 2 * m,
            _mm256_mul_ps(spectral::mul4(_mm256_loadu_ps(z + 2 * m), conjugated(twiddle + 2 * m)), factor));
}

// The forward's first step: the samples' pairs times the twiddle.
NORVA_SPECTRAL_FFT_AVX2 void twiddleInWide(const float* in, const float* twiddle, float* z)
{
    for (int32_t m = 0; m < kM; m += 4)
        _mm256_storeu_ps(z + 2 * m,
                         spectral::mul4(_mm256_loadu_ps(in + 2 * m), _mm256_loadu_ps(twiddle + 2 * m)));
}

// The forward's last step for the bins k < 1020 and their partners 2047 - k, four of each at a
// time, as SpectralFFT::forward writes it one pair at a time. Below bin 1020 a bin's sign g is -1
// for even bins and 1 for odd ones; above 1027 the other way round.
NORVA_SPECTRAL_FFT_AVX2 void foldWide(const float* z, const float* rotation, float* out)
{
    using namespace spectral;
    const __m256 half = _mm256_set1_ps(0.5f),
                 halves = _mm256_setr_ps(0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f);
    // (-g, g) of four bins k from an even one, and of their partners 2047 - k (odd first).
    const __m256 signs = _mm256_setr_ps(1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f);
    // E = (Z + conj(W)) / 2, O = (Z - conj(W)) / (2i), Y = E + rotation O, bin = (-g Y.im, g Y.re).
    const auto bins = [&](__m256 a, __m256 b, __m256 r, __m256 signs) NORVA_SPECTRAL_FFT_AVX2 {
        const __m256 sum = _mm256_add_ps(a, b), difference = _mm256_sub_ps(a, b);
        const __m256 e = _mm256_mul_ps(half, joinParts4(sum, difference));
        const __m256 o = _mm256_mul_ps(halves, swapParts4(joinParts4(difference, sum)));
        const __m256 withCos = _mm256_add_ps(e, _mm256_mul_ps(_mm256_moveldup_ps(r), o));
        const __m256 sinTerms = _mm256_mul_ps(_mm256_movehdup_ps(r), swapParts4(o));
        const __m256 y = joinParts4(_mm256_sub_ps(withCos, sinTerms), _mm256_add_ps(withCos, sinTerms));
        return _mm256_mul_ps(swapParts4(y), signs);
    };
    for (int32_t k = 0; k < 1020; k += 4) {
        const int32_t j = kM - 4 - k;
        const __m256 a = _mm256_loadu_ps(z + 2 * k), b = reversedBins(_mm256_loadu_ps(z + 2 * j));
        _mm256_storeu_ps(out + 2 * k, bins(a, b, _mm256_loadu_ps(rotation + 2 * k), signs));
        _mm256_storeu_ps(out + 2 * j,
                         reversedBins(bins(b, a, reversedBins(_mm256_loadu_ps(rotation + 2 * j)), signs)));
    }
}

}  // namespace

SpectralFFT::SpectralFFT(CpuPath path)
    : setup_(fft::Setup::get(kM, fft::Kind::Complex)), work_(2 * kM), wide_(path == CpuPath::Avx2)
{
    SpectralTables::instance();
}

void SpectralFFT::forward(const float* in, float* out)
{
    const SpectralTables& t = SpectralTables::instance();
    float* z = work_.data();
    if (wide_) {
        twiddleInWide(in, t.twiddle, z);
    } else {
        for (int32_t m = 0; m < kM; ++m) {
            const float a = in[2 * m], b = in[2 * m + 1];
            const float c = t.twiddle[2 * m], s = t.twiddle[2 * m + 1];
            z[2 * m] = a * c - b * s;
            z[2 * m + 1] = a * s + b * c;
        }
    }
    if (setup_ == nullptr) {
        for (int32_t k = 0; k < 2 * kM; ++k)
            out[k] = 0.0f;
        return;
    }
    setup_->transform(z, z, nullptr, fft::Direction::Forward);
    // Even and odd halves from the pair k, 2047 - k; Y = E + rotation O; bin = sign i Y.
    const auto bin = [&](int32_t k, float zr, float zi, float wr, float wi, float* dst) {
        // E = (Z + conj(W)) / 2, O = (Z - conj(W)) / (2i).
        const float er = 0.5f * (zr + wr), ei = 0.5f * (zi - wi);
        const float dr = zr - wr, di = zi + wi;
        const float orr = 0.5f * di, oi = -0.5f * dr;
        const float rc = t.rotation[2 * k], rs = t.rotation[2 * k + 1];
        const float yr = er + rc * orr - rs * oi;
        const float yi = ei + rc * oi + rs * orr;
        const float g = binSign(k);
        dst[0] = -g * yi;
        dst[1] = g * yr;
    };
    int32_t k = 0;
    if (wide_) {
        foldWide(z, t.rotation, out);
        k = 1020;
    }
    for (; k < kM / 2; ++k) {
        const int32_t j = kM - 1 - k;
        const float zr = z[2 * k], zi = z[2 * k + 1], wr = z[2 * j], wi = z[2 * j + 1];
        bin(k, zr, zi, wr, wi, out + 2 * k);
        bin(j, wr, wi, zr, zi, out + 2 * j);
    }
}

void SpectralFFT::inverse(const float* in, float* out)
{
    const SpectralTables& t = SpectralTables::instance();
    float* z = work_.data();
    // Y = i (-1)^k S (the sign of the forward pair undone uniformly), then E and O of the pair
    // k, 2047 - k and Z = E + i O.
    const auto y = [&](int32_t k, float& yr, float& yi) {
        const float g = (k & 1) ? -1.0f : 1.0f;
        yr = -g * in[2 * k + 1];
        yi = g * in[2 * k];
    };
    const auto pre = [&](int32_t k, float ar, float ai, float br, float bi) {
        // E = (A + conj(B)) / 2, O = (A - conj(B)) conj(rotation) / 2.
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float dr = 0.5f * (ar - br), di = 0.5f * (ai + bi);
        const float rc = t.rotation[2 * k], rs = -t.rotation[2 * k + 1];
        const float orr = dr * rc - di * rs, oi = dr * rs + di * rc;
        z[2 * k] = er - oi;
        z[2 * k + 1] = ei + orr;
    };
    if (wide_) {
        unfoldWide(in, t.rotation, z);
    } else {
        for (int32_t k = 0; k < kM / 2; ++k) {
            const int32_t j = kM - 1 - k;
            float ar, ai, br, bi;
            y(k, ar, ai);
            y(j, br, bi);
            pre(k, ar, ai, br, bi);
            pre(j, br, bi, ar, ai);
        }
    }
    if (setup_ == nullptr) {
        for (int32_t n = 0; n < kN; ++n)
            out[n] = 0.0f;
        return;
    }
    setup_->transform(z, z, nullptr, fft::Direction::Backward);
    constexpr float kScale = 1.0f / 512.0f;
    if (wide_) {
        twiddleWide(z, t.twiddle, kScale, out);
        return;
    }
    for (int32_t m = 0; m < kM; ++m) {
        const float a = z[2 * m], b = z[2 * m + 1];
        const float c = t.twiddle[2 * m], s = -t.twiddle[2 * m + 1];
        out[2 * m] = (a * c - b * s) * kScale;
        out[2 * m + 1] = (a * s + b * c) * kScale;
    }
}
