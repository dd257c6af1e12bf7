/*
 * Convolves a stream with a long impulse by multiplying block spectra and overlap-adding the
 * results. As a block fills, processSample has runUnits do its share of the products, and the last
 * sample calls finishBlock; both work on the ring of input spectra and the accumulator. setImpulse
 * and commitSpectra fill the older of two versions and then raise generation_, while the
 * generation stored with each block selects the partitions it meets. Both change state that
 * processSample uses, so they must not run alongside it.
 */
#include "source/DSP/Effects/Convolution/FDLConvolver.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The initialisers rely on the declaration order in the class: p_ before n_ and twoP_, setup_
// before work_. A span of 1,000 with partitions of 256 gives 4 partitions. The ring keeps one slot
// even when there are none.
FDLConvolver::FDLConvolver(int32_t span, int32_t log2Partition, Timing timing)
    : p_(1 << log2Partition), log2P_(log2Partition), n_(std::max(0, (span + p_ - 1) >> log2Partition)),
      span_(span), twoP_(2 * p_), nextBlock_(timing == Timing::NextBlock),
      scale_(0.5f / static_cast<float>(p_)), setup_(fft::Setup::get(2 * p_, fft::Kind::Real)),
      inputBlock_(static_cast<size_t>(twoP_)), pendingBlock_(nextBlock_ ? static_cast<size_t>(twoP_) : 0),
      overlap_(static_cast<size_t>(twoP_)), work_(setup_ ? setup_->workFloatCount() : 0),
      accumulator_(static_cast<size_t>(twoP_)), inputSpectra_(static_cast<size_t>(std::max(n_, 1)) * twoP_),
      blockGeneration_(static_cast<size_t>(std::max(n_, 1)), 0)
{
    // Same block: partitions 1..N-1. Next block: the forward transform, N partitions and the
    // backward transform.
    units_ = setup_ == nullptr || n_ == 0 ? 0 : nextBlock_ ? n_ + 2 : n_ - 1;
}

const float* FDLConvolver::partitionSpectrum(int64_t generation, int32_t i) const
{
    // Blocks of a retired version go on with the oldest one kept.
    const int64_t g = std::max(generation, generation_ - 1);
    // Generation 0 stands for the time before any impulse, so such blocks stay silent.
    if (g <= 0)
        return nullptr;
    // Neighbouring generations differ in their lowest bit, so the newest two never share a slot.
    // With generation_ at 5, a block of generation 3 is raised to 4 and reads slot 0.
    const Version& v = versions_[g & 1];
    return i < v.partitions ? v.bins.data() + static_cast<size_t>(i) * twoP_ : nullptr;
}

void FDLConvolver::accumulatePartition(int32_t i, int32_t blocksBack)
{
    // Wraps backward round the ring: with 4 slots and the newest in 1, three blocks back is slot
    // 2.
    const int32_t slot = newest_ - blocksBack < 0 ? newest_ - blocksBack + n_ : newest_ - blocksBack;
    if (const float* h = partitionSpectrum(blockGeneration_[static_cast<size_t>(slot)], i))
        setup_->convolveAccumulate(inputSpectra_.data() + static_cast<size_t>(slot) * twoP_, h,
                                   accumulator_.data(), scale_);
}

void FDLConvolver::runUnits(int32_t due)
{
    // The order of units matters: the forward transform stores the block before partition 0 needs
    // it, and the backward transform comes after the last product.
    for (int32_t u = done_; u < due; ++u) {
        if (!nextBlock_) {
            // Partition u + 1 meets the block u + 1 blocks back: the newest stored one for u = 0.
            accumulatePartition(u + 1, u);
        } else if (u == 0) {
            // The next slot holds the oldest block, which has already met its last partition.
            newest_ = newest_ + 1 == n_ ? 0 : newest_ + 1;
            setup_->transform(pendingBlock_.data(),
                              inputSpectra_.data() + static_cast<size_t>(newest_) * twoP_, work_.data(),
                              fft::Direction::Forward);
            blockGeneration_[static_cast<size_t>(newest_)] = pendingGeneration_;
        } else if (u <= n_) {
            accumulatePartition(u - 1, u - 1);
        } else {
            setup_->transform(accumulator_.data(), accumulator_.data(), work_.data(),
                              fft::Direction::Backward);
        }
    }
    done_ = due;
}

void FDLConvolver::overlapAdd()
{
    float* overlap = overlap_.data();
    float* accumulator = accumulator_.data();
    for (int32_t k = 0; k < p_; ++k) {
        // The first half is what processSample plays during the next block: the tail kept from the
        // last result plus the head of this one. The new tail then takes its place.
        overlap[k] = overlap[p_ + k] + accumulator[k];
        overlap[p_ + k] = accumulator[p_ + k];
    }
    // Products are added to the accumulator, so the next block must find it at zero.
    std::fill(accumulator, accumulator + twoP_, 0.0f);
}

void FDLConvolver::finishBlock()
{
    done_ = 0;
    if (setup_ == nullptr || n_ == 0)
        return;
    if (nextBlock_) {
        // The previous block's result is complete; this one's work runs over the next block.
        overlapAdd();
        std::swap(inputBlock_, pendingBlock_);
        // Tagged now, since an impulse may be installed before the first unit transforms this
        // block.
        pendingGeneration_ = generation_;
        return;
    }
    // Moves on only after the older blocks' products are done, because runUnits counts blocks back
    // from this slot.
    newest_ = newest_ + 1 == n_ ? 0 : newest_ + 1;
    float* spectrum = inputSpectra_.data() + static_cast<size_t>(newest_) * twoP_;
    // processSample writes only the first P floats. The upper half must stay zero, or the products
    // of the 2P transform would wrap into the output.
    setup_->transform(inputBlock_.data(), spectrum, work_.data(), fft::Direction::Forward);
    blockGeneration_[static_cast<size_t>(newest_)] = generation_;
    if (const float* h = partitionSpectrum(generation_, 0))
        setup_->convolveAccumulate(spectrum, h, accumulator_.data(), scale_);
    setup_->transform(accumulator_.data(), accumulator_.data(), work_.data(), fft::Direction::Backward);
    overlapAdd();
}

int32_t FDLConvolver::partitionCount(int32_t length) const
{
    // Rounds up to whole partitions and drops what exceeds the span: 600 samples in partitions of
    // 256 make 3.
    return length <= 0 ? 0 : std::min(n_, (length + p_ - 1) >> log2P_);
}

void FDLConvolver::setImpulse(const float* p, int32_t length)
{
    if (setup_ == nullptr)
        return;
    int32_t count = partitionCount(length);
    Version& v = retiringVersion();
    const size_t floats = static_cast<size_t>(count) * twoP_;
    if (v.bins.size() < floats)
        v.bins = fft::AlignedBuffer(floats);
    // Without memory the new version has no partitions and is silent.
    if (v.bins.data() == nullptr)
        count = 0;
    for (int32_t i = 0; i < count; ++i) {
        float* s = v.bins.data() + static_cast<size_t>(i) * twoP_;
        std::fill(s, s + twoP_, 0.0f);
        // The last partition may be short: of 600 samples the third one copies 88, and the rest
        // stays zero.
        std::memcpy(s, p + static_cast<size_t>(i) * p_,
                    sizeof(float) * static_cast<size_t>(std::min(length - i * p_, p_)));
        setup_->transform(s, s, work_.data(), fft::Direction::Forward);
    }
    v.partitions = count;
    // Raised last, once the bins and their count are in place, so blocks finished from here on
    // take the new version.
    ++generation_;
}

std::shared_ptr<FDLConvolver::Spectra> FDLConvolver::prepareSpectra(const float* p, int32_t length) const
{
    if (setup_ == nullptr)
        return nullptr;
    const int32_t count = partitionCount(length);
    auto spectra = std::make_shared<Spectra>();
    spectra->bins = fft::AlignedBuffer(static_cast<size_t>(count) * twoP_);
    spectra->partitions = count;
    // Scratch of its own, because work_ belongs to the processing thread.
    fft::AlignedBuffer scratch(setup_->workFloatCount());
    if ((count > 0 && spectra->bins.data() == nullptr) || scratch.data() == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        float* segment = spectra->bins.data() + static_cast<size_t>(i) * twoP_;
        std::memcpy(segment, p + static_cast<size_t>(i) * p_,
                    sizeof(float) * static_cast<size_t>(std::min(length - i * p_, p_)));
        setup_->transform(segment, segment, scratch.data(), fft::Direction::Forward);
    }
    return spectra;
}

void FDLConvolver::commitSpectra(Spectra& spectra)
{
    if (spectra.partitions < 0 || setup_ == nullptr)
        return;
    Version& v = retiringVersion();
    std::swap(v.bins, spectra.bins);
    // The ring holds only n_ blocks, so further partitions would have no block to meet.
    v.partitions = std::min(spectra.partitions, n_);
    // Without this mark a second commit would swap the retired bins back in as the newest impulse.
    spectra.partitions = -1;
    ++generation_;
}

// The block tags may stay: their spectra are zero now and add nothing, whichever version they
// meet.
void FDLConvolver::reset()
{
    for (fft::AlignedBuffer* buffer :
         {&inputBlock_, &pendingBlock_, &overlap_, &accumulator_, &inputSpectra_})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0f);
    pos_ = done_ = newest_ = 0;
}
