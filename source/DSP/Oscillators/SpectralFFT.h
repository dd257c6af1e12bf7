// The 4096-point real transform of the spectral oscillator: 4096 samples to 2048 complex bins at
// half-bin frequencies (bin k stands for k + 1/2 cycles per frame, so there is no DC or Nyquist
// bin), computed with one 2048-point complex FFT each way, and the process-wide analysis window K,
// synthesis window H and hop advance W of the frame engine.
#pragma once

#include "sdk/fft/Fft.h"
#include "source/DSP/Simd/CpuPath.h"

#include <cstdint>

class SpectralFFT
{
public:
    static constexpr int32_t kSize = 4096;
    static constexpr int32_t kBins = 2048;

    // Takes the shared 2048-point complex set-up (made on first request: not on the audio thread).
    // Both paths give the same bits; `path` chooses the wide one or the baseline one.
    explicit SpectralFFT(CpuPath path = detectedCpuPath());

    // 4096 floats in, 2048 interleaved complex bins out (in place allowed). With
    // c(k, n) = e^(-2 pi i (k + 1/2)(n - 2048) / 4096): bin k = -sum x[n] c(k, n) for k = 0..1022 and
    // 1024, +sum x[n] c(k, n) for k = 1023 and 1025..2047.
    void forward(const float* in, float* out);
    // 2048 complex bins in, 4096 floats out (in place allowed):
    // x[n] = -(1/512) Re(sum over k of S[k] e^(+2 pi i (k + 1/2)(n - 2048) / 4096)). So
    // inverse(forward(x)) is 4x for content in bins 0..1022 and 1024 and -4x for the others.
    void inverse(const float* in, float* out);

    bool valid() const { return setup_ != nullptr; }
    // Whether the set-up runs its measured plans (they may round otherwise than the first ones).
    bool measured() const { return setup_ != nullptr && setup_->measured(); }

private:
    const fft::Setup* setup_;
    fft::AlignedBuffer work_;
    bool wide_;
};

// Process-wide tables of the frame engine, made once (the first call builds them).
struct SpectralTables
{
    float kaiser[SpectralFFT::kSize];     // K: Kaiser window, beta 14
    float synthesis[SpectralFFT::kSize];  // H: Hann over the square root of the four-fold sum of H K
    // H scaled so that the overlap-add of four hops gives back the analysed signal at unity
    // gain (the transform pair and the window pair alone give 4 times the root of the sum).
    float synthesisUnity[SpectralFFT::kSize];
    float advance[2 * SpectralFFT::kBins];  // W[k] = e^(i pi (2k + 1) / 4), the phase advance of one hop
    // The pair's rotations: r[k] = e^(-i pi (2k + 1) / 4096) and the pre-twiddle e^(-i pi m / 2048).
    float rotation[2 * SpectralFFT::kBins];
    float twiddle[2 * SpectralFFT::kBins];
    // The filter shape's table position of a frequency of k + 1/2 bins (k = 0..2048) without shift:
    // 187.1911 + 244.0527 ln(k + 1/2).
    double shapePosition[SpectralFFT::kBins + 1];

    static const SpectralTables& instance();
};
