// Stretches or squeezes one captured cycle of any length to the wavetable's frame length, without
// touching the heap once prepared, so that the audio thread may run it.
#pragma once

#include <cstdint>
#include <memory>

class FrameResampler
{
public:
    static constexpr int kMinLength = 8;
    static constexpr int kMaxLength = 16384;

    // Sizes the work space for cycles up to kMaxLength samples (allocates once).
    void prepare();
    bool prepared() const { return prefix_ != nullptr; }

    // Reads `length` samples as one period and writes `outLength` samples of the same period.
    // Longer cycles are averaged over each output sample's span of the linear interpolant (a
    // box low-pass against aliasing); shorter ones are read with periodic cubic Hermite
    // interpolation; equal lengths are copied. NaN and infinities read as 0. False, writing
    // nothing, when not prepared or a length is outside kMinLength..kMaxLength.
    bool resample(const float* in, int length, float* out, int outLength) const;

private:
    void buildPrefix(const float* in, int length) const;
    double integralTo(double x, int length) const;

    // prefix_[j] = integral of the linear interpolant from 0 to j, j = 0..length.
    std::unique_ptr<double[]> prefix_;
    mutable const float* source_ = nullptr;
};
