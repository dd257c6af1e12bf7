#pragma once
// Octave pyramids: twelve copies of a frame or sample, each band-limited to half the bandwidth of
// the one before and kept at half its length, so that oscillators read without aliasing at any
// speed.
#include "sdk/fft/Fft.h"

#include <array>
#include <cstdint>
#include <vector>

struct OctavePyramid
{
    static constexpr int kLevels = 12;
    // Guard samples on each side of every level: enough for the interpolation kernel on periodic
    // material (filled with the periodic continuation), and for the filter tail of one-shot
    // material (the first 28 hold filter output, the rest zeros).
    static constexpr int kPeriodicPad = 8;
    static constexpr int kOneShotPad = 112;

    // Level i holds pad guard samples, ceil(n / 2^i) data samples, then pad guard samples.
    std::array<std::vector<float>, kLevels> levels;
    int32_t pad = 0;  // 0 when empty

    bool empty() const { return pad == 0; }
    // Data samples of a level, without its guards.
    int length(int level) const { return empty() ? 0 : int(levels[level].size()) - 2 * pad; }
    const float* data(int level) const { return levels[level].data() + pad; }
    float* data(int level) { return levels[level].data() + pad; }
};

// Transform buffers of the periodic build. Each thread or owner that builds periodic pyramids
// keeps its own builder; builders never share buffers, so builds on different builders may run
// at the same time.
class OctavePyramidBuilder
{
public:
    OctavePyramidBuilder() = default;
    OctavePyramidBuilder(const OctavePyramidBuilder&) = delete;
    OctavePyramidBuilder& operator=(const OctavePyramidBuilder&) = delete;

    // Sizes the buffers for periodic material of n samples, so that a later build of that length
    // (on a thread that must not allocate or lock) reuses them. Allocates only when n changes;
    // false when n is not a power of two.
    bool prepare(int n);

private:
    friend bool buildOctavePyramid(OctavePyramidBuilder&, OctavePyramid&, int, const float*, bool, float);

    const fft::Setup* setup_ = nullptr;
    int size_ = 0;
    fft::AlignedBuffer spectrum_, result_, work_;
};

// (Re)builds all twelve levels of the pyramid from n input samples scaled by gain (a gain of
// exactly 1 copies the input bit for bit). Periodic material (single cycles) is band-limited in
// the frequency domain and padded with its periodic continuation; one-shot material is filtered
// and decimated level by level. Rebuilding with the same length and kind reuses the level
// arrays. n = 0 empties the pyramid. Returns false, leaving the pyramid empty, for periodic
// material whose length is not a power of two.
bool buildOctavePyramid(OctavePyramidBuilder& builder, OctavePyramid& pyramid, int n, const float* input,
                        bool periodic, float gain);

// The 113 taps of the one-shot half-band filter (symmetric about tap 56).
const std::array<float, 113>& oneShotPyramidFilter();

// The designed taps in double precision, before rounding to float.
std::array<double, 113> designOneShotPyramidFilter();
