// The harmonics of a 2,048-sample frame, as the wavetable editor shows them and as the edits
// work on them.
//
// Display form: harmonic h (1..1023) sits at index h - 1; its magnitude is sqrt(|X_h| / 2048) of
// the 2,048-point transform (a unit sine reads sqrt(0.5)); its phase is in cycles,
// atan2(im, re) / 2pi - 0.25 wrapped into [0, 1) (a sine reads 0.5). DC and Nyquist are not part
// of the analysis, index 1023 is always 0.
#pragma once

#include "sdk/fft/Fft.h"

inline constexpr int kNumHarmonicBars = 1024;

// Magnitudes and phases (each kNumHarmonicBars floats) of a frame; a wrapped phase of at least
// 0.9999 reads 0, and so does the phase of a harmonic whose |X_h| / 2048 is at most 1e-6.
void frameToHarmonics(const float* frame, float* magnitudes, float* phases);
// The frame of those magnitudes and phases, normalised when its peak exceeds 1.
void harmonicsToFrame(const float* magnitudes, const float* phases, float* frame);

// The ordered real spectrum of a frame and back, with buffers of its own (made once). The
// spectrum holds [DC, Nyquist, re(1), im(1), ...] scaled by 1/2048, so that a cosine of
// amplitude a reads a / 2 in its bin and toFrame(toSpectrum(x)) = x.
class FrameSpectrum
{
public:
    static constexpr int kSize = 2048;
    FrameSpectrum();

    void toSpectrum(const float* frame, float* spectrum);
    void toFrame(const float* spectrum, float* frame);

private:
    const fft::Setup* setup_;
    fft::AlignedBuffer in_, out_, work_;
};
