#include "source/DSP/Effects/Convolution/MinimumPhase.h"

#include "sdk/fft/Fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;

}  // namespace

void makeMinimumPhase(float* p, int32_t length)
{
    if (length < 3)
        return;
    int32_t b = 16;
    while (b < length)
        b *= 2;
    const int32_t n = 2 * b;
    const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Real);
    if (!setup)
        throw std::bad_alloc();
    fft::AlignedBuffer buf(static_cast<size_t>(n));
    fft::AlignedBuffer work(setup->workFloatCount());
    if (!buf.data() || !work.data())
        throw std::bad_alloc();
    float* x = buf.data();
    const float c = 1.0f / static_cast<float>(n);
    std::memcpy(x, p, sizeof(float) * static_cast<size_t>(length));
    setup->transformOrdered(x, x, work.data(), fft::Direction::Forward);

    // Log power spectrum (ordered layout: DC, Nyquist, then re/im pairs), scaled for the
    // unscaled backward transform.
    for (int i = 0; i < 2; ++i) {
        const float v2 = x[i] * x[i];
        x[i] = v2 >= kSmallestNormal ? std::log(v2) * c : -200.0f * c;
    }
    for (int32_t i = 2; i < n; i += 2) {
        const float q = x[i] * x[i] + x[i + 1] * x[i + 1];
        x[i] = q >= kSmallestNormal ? std::log(q) * c : -100.0f * c;
        x[i + 1] = 0.0f;
    }
    setup->transformOrdered(x, x, work.data(), fft::Direction::Backward);

    // Fold onto positive quefrencies. The log power is twice the log magnitude, so halving the
    // ends and keeping 1..b-1 as they are gives the causal cepstrum of the log magnitude.
    x[0] *= 0.5f;
    x[b] *= 0.5f;
    std::fill(x + b + 1, x + n, 0.0f);
    setup->transformOrdered(x, x, work.data(), fft::Direction::Forward);

    x[0] = std::exp(x[0]) * c;
    x[1] = std::exp(x[1]) * c;
    for (int32_t i = 2; i < n; i += 2) {
        const float m = std::exp(x[i]) * c;
        const float phase = x[i + 1];
        x[i] = m * std::cos(phase);
        x[i + 1] = m * std::sin(phase);
    }
    setup->transformOrdered(x, x, work.data(), fft::Direction::Backward);
    std::memcpy(p, x, sizeof(float) * static_cast<size_t>(length));
}
