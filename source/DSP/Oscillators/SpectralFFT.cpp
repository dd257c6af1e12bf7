#include "source/DSP/Oscillators/SpectralFFT.h"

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

SpectralFFT::SpectralFFT() : setup_(fft::Setup::get(kM, fft::Kind::Complex)), work_(2 * kM)
{
    SpectralTables::instance();
}

void SpectralFFT::forward(const float* in, float* out)
{
    const SpectralTables& t = SpectralTables::instance();
    float* z = work_.data();
    for (int32_t m = 0; m < kM; ++m) {
        const float a = in[2 * m], b = in[2 * m + 1];
        const float c = t.twiddle[2 * m], s = t.twiddle[2 * m + 1];
        z[2 * m] = a * c - b * s;
        z[2 * m + 1] = a * s + b * c;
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
    for (int32_t k = 0; k < kM / 2; ++k) {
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
    for (int32_t k = 0; k < kM / 2; ++k) {
        const int32_t j = kM - 1 - k;
        float ar, ai, br, bi;
        y(k, ar, ai);
        y(j, br, bi);
        pre(k, ar, ai, br, bi);
        pre(j, br, bi, ar, ai);
    }
    if (setup_ == nullptr) {
        for (int32_t n = 0; n < kN; ++n)
            out[n] = 0.0f;
        return;
    }
    setup_->transform(z, z, nullptr, fft::Direction::Backward);
    constexpr float kScale = 1.0f / 512.0f;
    for (int32_t m = 0; m < kM; ++m) {
        const float a = z[2 * m], b = z[2 * m + 1];
        const float c = t.twiddle[2 * m], s = -t.twiddle[2 * m + 1];
        out[2 * m] = (a * c - b * s) * kScale;
        out[2 * m + 1] = (a * s + b * c) * kScale;
    }
}
