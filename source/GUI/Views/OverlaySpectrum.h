#pragma once

// The spectrum of one analysis frame as the spectral oscillator would hear it, for the displays
// that picture its sound (the spectrogram of the sample view and the curve editor's overlay): a
// 4096-sample frame under the oscillator's analysis window, its transform, the band limits, the
// two spectral warps, the power spectrum with its peaks moved as the warps move partials, the
// band limits after the warps and the spectral filter.
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralWarp.h"

#include <array>
#include <cstdint>

struct OverlaySpectrumSettings
{
    std::array<float, 2> warpAmount{};
    std::array<float, 2> warpVariation{};
    std::array<int32_t, 2> warpMode{};
    int32_t loBin = 0;
    int32_t hiBin = SpectralFFT::kBins;
    bool limitsAfterWarps = false;
    bool smoothLimits = false;
    // 2048 filter values (null: no filter), the filter's shift (-1..1) and wet amount.
    const float* filterTable = nullptr;
    float filterShift = 0.0f;
    float filterWet = 1.0f;
};

// The transform and the work arrays of one computation, made once and reused for every frame.
class OverlaySpectrumScratch
{
public:
    OverlaySpectrumScratch();

    SpectralFFT transform;
    fft::AlignedBuffer frame;     // 4096: the windowed frame, then its 2048 complex bins
    fft::AlignedBuffer work;      // 4096: the warps' work area
    fft::AlignedBuffer power;     // 2048
    fft::AlignedBuffer previous;  // 4096 zeros: the warps' previous spectrum
    fft::AlignedBuffer smoothed;  // 2048
    std::array<spectral::Partial, 1024> peaks{};
};

// Writes 2048 power values into `out` for the frame of `length` samples that starts at `start`
// (samples outside 0..length - 1 count as 0).
void computeOverlaySpectrum(float* out, int64_t start, const float* samples, int64_t length,
                            OverlaySpectrumScratch& scratch, const OverlaySpectrumSettings& settings);
