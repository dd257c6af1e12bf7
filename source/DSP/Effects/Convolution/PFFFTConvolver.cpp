/*
 * Builds zero-latency convolvers of three sizes and installs impulses in them. Each splits the
 * impulse by position: the first taps go to a direct FIR head, the rest to one or two partitioned
 * lines whose outputs are added to it. The split offsets must be the same in the constructors,
 * setImpulse and prepareImpulse, or parts of the impulse would overlap or go missing.
 */
#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"

#include <algorithm>

std::function<void()> ZLFIRConvolve::prepareImpulse(const float* p, int32_t length)
{
    return [this, p, length] { setImpulse(p, length); };
}

ZLSingleFDLConvolve::ZLSingleFDLConvolve(int32_t length, int32_t log2Head)
    : h_(1 << log2Head), head_(h_), line_(std::max(0, length - h_), log2Head)
{}

void ZLSingleFDLConvolve::reset()
{
    head_.reset();
    line_.reset();
}

void ZLSingleFDLConvolve::setImpulse(const float* p, int32_t length)
{
    head_.loadKernel(p, h_);
    line_.setImpulse(p + h_, length - h_);
}

std::function<void()> ZLSingleFDLConvolve::prepareImpulse(const float* p, int32_t length)
{
    const std::shared_ptr<FDLConvolver::Spectra> spectra = line_.prepareSpectra(p + h_, length - h_);
    return [this, p, spectra] {
        // The head taps are read from p only at commit, while the spectra were computed
        // beforehand, so head and line change between the same two samples.
        head_.loadKernel(p, h_);
        if (spectra)
            line_.commitSpectra(*spectra);
    };
}

ZLDualFDLConvolve::ZLDualFDLConvolve(int32_t length, int32_t log2Head, int32_t log2FirstSpan)
    : h_(1 << log2Head), l1_(1 << log2FirstSpan), head_(h_), ring_(static_cast<size_t>(h_), 0.0f),
      line1_(2 * l1_, log2Head),
      line2_(std::max(0, length - h_ - 2 * l1_), log2FirstSpan, FDLConvolver::Timing::NextBlock)
{}

// With h_ = 32 and l1_ = 256, a length of 300 gives 268, a length of 100 gives 256, and long
// impulses stop at 512.
int32_t ZLDualFDLConvolve::firstLineLength(int32_t length) const
{
    // Line 1 reads its second half only as far as the caller's buffer is sure to reach.
    return std::min(2 * l1_, std::max(length - h_, l1_));
}

void ZLDualFDLConvolve::reset()
{
    head_.reset();
    line1_.reset();
    line2_.reset();
    // ringPos_ may stay where it is, since all slots now hold zero.
    std::fill(ring_.begin(), ring_.end(), 0.0f);
}

void ZLDualFDLConvolve::setImpulse(const float* p, int32_t length)
{
    head_.loadKernel(p, h_);
    line1_.setImpulse(p + h_, firstLineLength(length));
    line2_.setImpulse(p + h_ + 2 * l1_, length - h_ - 2 * l1_);
}

std::function<void()> ZLDualFDLConvolve::prepareImpulse(const float* p, int32_t length)
{
    const std::shared_ptr<FDLConvolver::Spectra> spectra2 =
        line2_.prepareSpectra(p + h_ + 2 * l1_, length - h_ - 2 * l1_);
    const std::shared_ptr<FDLConvolver::Spectra> spectra1 =
        line1_.prepareSpectra(p + h_, firstLineLength(length));
    return [this, p, spectra1, spectra2] {
        head_.loadKernel(p, h_);
        if (spectra1)
            line1_.commitSpectra(*spectra1);
        if (spectra2)
            line2_.commitSpectra(*spectra2);
    };
}

std::unique_ptr<PFFFTConvolver> createZeroLatencyConvolver(int32_t length)
{
    if (length < 128)
        return std::make_unique<ZLFIRConvolve>(std::max(1, length));
    int32_t l = 1;
    while (l < 20) {
        ++l;
        if ((1 << l) >= length)
            break;
    }
    // Head and first span exponents by l (the first two rows are never reached).
    static constexpr int32_t kHead[21] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 5, 5, 5, 6, 6, 6, 7, 7, 8, 8};
    static constexpr int32_t kFirstSpan[21] = {8, 8, 8, 8,  8,  8,  8,  8,  8,  8, 8,
                                               8, 9, 9, 10, 10, 11, 12, 13, 14, 14};
    if (l <= 10)
        return std::make_unique<ZLSingleFDLConvolve>(length, kHead[l]);
    return std::make_unique<ZLDualFDLConvolve>(length, kHead[l], kFirstSpan[l]);
}
