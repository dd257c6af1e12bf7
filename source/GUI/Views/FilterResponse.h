#pragma once

// The frequency axis that filter responses and live spectra of the editor share: logarithmic from
// 88,200 / 4096 = 21.533 Hz to 20 kHz. A response comes from a 16,384-point transform of an
// impulse response at 80 kHz, a spectrum from 4096-point transforms of a capture ring, averaged
// over three frames. Everything here runs on the user-interface thread (the work buffers are
// shared by the process).
#include <array>
#include <cstdint>
#include <vector>

namespace filter_response {

// The span of the axis: its top over its bottom frequency.
constexpr double kAxisRatio = 928.7981567382812;
// The rate the display filters run at and the length of the impulse response.
constexpr double kDisplayRate = 80000.;
constexpr int32_t kImpulseLength = 16384;
// The capture rings the spectra read: 8192 values, the newest 4096 transformed.
constexpr int32_t kRingSize = 8192;
constexpr int32_t kSpectrumSize = 4096;
constexpr int32_t kSpectrumBins = kSpectrumSize / 2;
// The points of a spectrum on the axis.
constexpr int32_t kSpectrumPoints = 2048;

// The mean of the piecewise-constant values over [a, b) when it spans a bin or more (bins past
// either end read as the nearest bin inside), else the four-point Lagrange polynomial at its
// middle through the four bins around it (the first or last four near the ends).
float averageBinRange(double a, double b, int32_t count, const float* values);

// n points of the axis from per-bin values[0 .. count - 1], `start` being the bin of the axis's
// bottom: point j averages the bins of [start·r^j, start·r^(j+1)) with r = kAxisRatio^(1/n).
void resampleOntoAxis(const float* values, int32_t count, double start, float* out, int32_t n);

// The response of an impulse response of kImpulseLength samples (height 0.125) on n points of the
// axis: gain in dB / 40 (0 at unity), or the phase / π. The impulse response is tapered linearly
// to zero over its length first.
void responseFromImpulse(const float* impulse, bool phase, float* out, int32_t n);

// The live spectra of two capture rings: for each channel the last three frames' dB values per
// bin, so that a spectrum is their running mean.
class SpectrumHistory
{
public:
    SpectrumHistory();

    // The spectrum of a ring of kRingSize values whose next write goes to writeIndex (masked into
    // the ring) on kSpectrumPoints points of the axis, in dB. Channel 1 ends the frame: the next
    // frame writes the next row. A rate that is not finite and positive gives no data.
    void compute(const float* ring, int32_t writeIndex, int32_t channel, double captureRate,
                 std::vector<float>& out);
    void clear();

private:
    std::array<std::array<std::array<float, kSpectrumBins>, 3>, 2> rows_{};
    int32_t row_ = 0;
};

}  // namespace filter_response
