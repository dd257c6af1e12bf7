// Single-channel convolvers that run one sample at a time with no latency: the output at
// sample t is the whole sum of h[k] x[t - k]. Short impulses run as a direct FIR; longer ones as
// a direct FIR head followed by one or two partitioned frequency-domain lines. An impulse can be
// replaced while audio runs: input already inside finishes ringing with the impulse it entered
// with (two impulses are kept: when replacements come sooner than a tail, input of the retired
// one goes on with the impulse that followed it). Replacing splits into a preparation that may
// run on any thread and a commit that runs on the processing thread between two samples; the
// commit exchanges buffers, and the prepared closure then holds the retired impulse's spectra, so
// they are freed wherever the closure is.
#pragma once

#include "source/DSP/Effects/Convolution/DirectFIR.h"
#include "source/DSP/Effects/Convolution/FDLConvolver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PFFFTConvolver
{
public:
    virtual ~PFFFTConvolver() = default;
    // Clears the input history; the impulse stays.
    virtual void reset() = 0;
    // Installs an impulse at once. p holds at least max(length, H) samples (max(length, H + L1)
    // for the dual kind), zero past length.
    virtual void setImpulse(const float* p, int32_t length) = 0;
    // Does the expensive part of installing an impulse (any thread); the returned function
    // completes it on the processing thread. p must stay valid until then.
    virtual std::function<void()> prepareImpulse(const float* p, int32_t length) = 0;
    virtual float process(float x) = 0;
    virtual bool atBlockBoundary() const = 0;
};

// Length < 128: a direct FIR.
class ZLFIRConvolve final : public PFFFTConvolver
{
public:
    explicit ZLFIRConvolve(int32_t taps) : head_(taps) {}
    void reset() override { head_.reset(); }
    void setImpulse(const float* p, int32_t length) override { head_.loadKernel(p, length); }
    std::function<void()> prepareImpulse(const float* p, int32_t length) override;
    float process(float x) override { return head_.process(x); }
    bool atBlockBoundary() const override { return true; }
    int32_t taps() const { return head_.taps(); }

private:
    DirectFIR head_;
};

// Up to 1,024 samples: a head of H taps and one line with partitions of H.
class ZLSingleFDLConvolve final : public PFFFTConvolver
{
public:
    ZLSingleFDLConvolve(int32_t length, int32_t log2Head);
    void reset() override;
    void setImpulse(const float* p, int32_t length) override;
    std::function<void()> prepareImpulse(const float* p, int32_t length) override;
    float process(float x) override { return line_.processSample(x) + head_.process(x); }
    bool atBlockBoundary() const override { return line_.atBlockStart(); }
    int32_t headLength() const { return h_; }

private:
    int32_t h_;
    DirectFIR head_;
    FDLConvolver line_;
};

// Longer: a head of H taps, a line of partition H covering 2 L1 samples, and a line of partition
// L1 for the rest, whose output waits H samples in a ring to line up. Starting 2 L1 into the
// impulse gives the second line a whole block to compute each block's result in, spread over its
// samples, so no single sample carries a large transform pair.
class ZLDualFDLConvolve final : public PFFFTConvolver
{
public:
    ZLDualFDLConvolve(int32_t length, int32_t log2Head, int32_t log2FirstSpan);
    void reset() override;
    void setImpulse(const float* p, int32_t length) override;
    std::function<void()> prepareImpulse(const float* p, int32_t length) override;
    float process(float x) override
    {
        const float d = line2_.processSample(x);
        const float y2 = ring_[static_cast<size_t>(ringPos_)];
        ring_[static_cast<size_t>(ringPos_)] = d;
        if (++ringPos_ == h_)
            ringPos_ = 0;
        return (line1_.processSample(x) + y2) + head_.process(x);
    }
    bool atBlockBoundary() const override { return line2_.atBlockStart(); }
    int32_t headLength() const { return h_; }
    int32_t firstSpan() const { return l1_; }

private:
    int32_t firstLineLength(int32_t length) const;

    int32_t h_, l1_;
    DirectFIR head_;
    std::vector<float> ring_;
    int32_t ringPos_ = 0;
    FDLConvolver line1_, line2_;
};

// The convolver kind for impulses of up to `length` samples.
std::unique_ptr<PFFFTConvolver> createZeroLatencyConvolver(int32_t length);
