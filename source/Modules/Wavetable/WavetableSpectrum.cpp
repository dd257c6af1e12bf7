/*
 * Converts frames to bars of magnitude and phase and back through a real FFT. Each free function
 * builds a FrameSpectrum for the call, and harmonicsToFrame undoes the square root and the
 * quarter-turn offset that frameToHarmonics applies.
 */
#include "source/Modules/Wavetable/WavetableSpectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

}  // namespace

FrameSpectrum::FrameSpectrum()
    : setup_(fft::Setup::get(kSize, fft::Kind::Real)), in_(kSize), out_(kSize),
      work_(setup_->workFloatCount())
{}

void FrameSpectrum::toSpectrum(const float* frame, float* spectrum)
{
    // Working in its own buffers lets the caller pass the same memory as frame and spectrum.
    std::copy(frame, frame + kSize, in_.data());
    setup_->transformOrdered(in_.data(), out_.data(), work_.data(), fft::Direction::Forward);
    constexpr float scale = 1.0f / float(kSize);
    for (int i = 0; i < kSize; ++i)
        spectrum[i] = out_[size_t(i)] * scale;
}

void FrameSpectrum::toFrame(const float* spectrum, float* frame)
{
    // No scaling is needed here, because toSpectrum has already divided by the frame size.
    std::copy(spectrum, spectrum + kSize, in_.data());
    setup_->transformOrdered(in_.data(), out_.data(), work_.data(), fft::Direction::Backward);
    std::copy(out_.data(), out_.data() + kSize, frame);
}

void frameToHarmonics(const float* frame, float* magnitudes, float* phases)
{
    FrameSpectrum transform;
    fft::AlignedBuffer spectrum(FrameSpectrum::kSize);
    transform.toSpectrum(frame, spectrum.data());
    for (int h = 1; h < kNumHarmonicBars; ++h) {
        const float re = spectrum[size_t(2 * h)], im = spectrum[size_t(2 * h + 1)];
        const float m = std::hypot(re, im);
        // A unit sine has re 0 and im -0.5: -0.25 - 0.25 gives -0.5, which the floor wraps to 0.5.
        float c = std::atan2(im, re) / kTwoPi - 0.25f;
        c -= std::floor(c);
        // A phase just short of a full turn equals 0 but for rounding, and the angle of a nearly
        // silent bin is only noise.
        if (c >= 0.9999f || m <= 0.000001f)
            c = 0.0f;
        magnitudes[h - 1] = std::sqrt(m);
        phases[h - 1] = c;
    }
    magnitudes[kNumHarmonicBars - 1] = 0.0f;
    phases[kNumHarmonicBars - 1] = 0.0f;
}

void harmonicsToFrame(const float* magnitudes, const float* phases, float* frame)
{
    FrameSpectrum transform;
    fft::AlignedBuffer spectrum(FrameSpectrum::kSize);
    for (int h = 1; h < kNumHarmonicBars; ++h) {
        const float bar = std::isfinite(magnitudes[h - 1]) ? magnitudes[h - 1] : 0.0f;
        // Squaring undoes the root, so a negative bar acts like a positive one.
        const float m = bar * bar;
        const float angle = std::isfinite(phases[h - 1]) ? kTwoPi * (phases[h - 1] + 0.25f) : 0.0f;
        spectrum[size_t(2 * h)] = m * std::cos(angle);
        spectrum[size_t(2 * h + 1)] = m * std::sin(angle);
    }
    transform.toFrame(spectrum.data(), frame);
    float peak = 0.0f;
    for (int i = 0; i < FrameSpectrum::kSize; ++i)
        peak = std::max(peak, std::fabs(frame[i]));
    // Quieter frames keep their level, and a silent one is never divided by its zero peak.
    if (peak > 1.0f)
        for (int i = 0; i < FrameSpectrum::kSize; ++i)
            frame[i] /= peak;
}
