// One uniformly partitioned frequency-domain delay line: the input is cut into blocks of P
// samples, each block's spectrum (FFT size 2P) meets partition i of the impulse i blocks later,
// and the sum is overlap-added. The work of a block is spread over the samples:
//  - Timing::SameBlock: a block's result starts P samples after the block began. The products of
//    the older blocks' spectra with partitions 1..N-1 are known from a block's first sample on and
//    are accumulated a few per sample; the sample that completes the block transforms it, adds its
//    product with partition 0 and transforms the sum back.
//  - Timing::NextBlock: a block's result starts 2P samples after the block began, so its whole
//    work (forward transform, every partition's product, backward transform) is spread over the
//    samples of the following block, and the sample that completes a block only overlap-adds.
//
// Impulse versions: every input block is tagged with the version current when it completed and
// meets that version's partitions to its end, so input that entered before a replacement keeps
// ringing on the old impulse. Two versions are kept, the newest and the one before; a third
// replacement arriving while blocks of the oldest still ring retires it, and those blocks go on
// with the version that followed it. Memory stays at two impulses' spectra plus the input ring.
#pragma once

#include "sdk/fft/Fft.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class FDLConvolver
{
public:
    // The partition spectra of one impulse, made off the processing thread and handed over whole.
    struct Spectra
    {
        fft::AlignedBuffer bins;  // partitions x 2P floats
        int32_t partitions = 0;   // -1 once committed
    };

    enum class Timing
    {
        SameBlock,
        NextBlock
    };

    // Covers `span` impulse samples with partitions of 2^log2Partition samples.
    FDLConvolver(int32_t span, int32_t log2Partition, Timing timing = Timing::SameBlock);

    float processSample(float x)
    {
        const auto at = static_cast<size_t>(pos_);
        inputBlock_[at] = x;
        const float out = overlap_[at];
        ++pos_;
        // Done by the block's second-to-last sample, so that its last one only finishes it.
        const int32_t due =
            std::min(units_, static_cast<int32_t>((static_cast<int64_t>(pos_ + 1) * units_) >> log2P_));
        if (due > done_)
            runUnits(due);
        if (pos_ < p_)
            return out;
        pos_ = 0;
        finishBlock();
        return out;
    }

    // Installs the impulse on the processing thread (allocating only when the version it replaces
    // holds fewer partitions).
    void setImpulse(const float* p, int32_t length);
    // The partition spectra of an impulse, on any thread: reads only the line's sizes and setup.
    std::shared_ptr<Spectra> prepareSpectra(const float* p, int32_t length) const;
    // Installs prepared spectra on the processing thread by exchanging buffers with the retired
    // version: `spectra` takes back that version's memory for its owner to free. Committing the
    // same spectra again does nothing.
    void commitSpectra(Spectra& spectra);
    // Clears the input and the overlap; the impulse stays.
    void reset();

    int32_t partitionSize() const { return p_; }
    int32_t partitions() const { return n_; }
    int32_t span() const { return span_; }
    bool atBlockStart() const { return pos_ == 0; }
    bool ready() const { return setup_ != nullptr; }

private:
    struct Version
    {
        fft::AlignedBuffer bins;
        int32_t partitions = 0;
    };

    int32_t partitionCount(int32_t length) const;
    // Runs the block's units of work done_ .. due - 1.
    void runUnits(int32_t due);
    // Adds partition i's product with the block i blocks before the newest stored one.
    void accumulatePartition(int32_t i, int32_t blocksBack);
    // Emits the sum of the completed block's products.
    void finishBlock();
    void overlapAdd();
    // Partition i of the version a block of `generation` meets, or null when it is silent.
    const float* partitionSpectrum(int64_t generation, int32_t i) const;
    Version& retiringVersion() { return versions_[(generation_ + 1) & 1]; }

    int32_t p_, log2P_, n_, span_, twoP_;
    bool nextBlock_;
    int32_t units_;  // of work per block, spread over its samples
    int32_t pos_ = 0;
    int32_t done_ = 0;               // units run in this block
    int64_t pendingGeneration_ = 0;  // of the block waiting in pendingBlock_
    int32_t newest_ = 0;             // ring slot of the newest block spectrum
    int64_t generation_ = 0;         // of the newest version; 0 before any impulse
    float scale_;
    const fft::Setup* setup_;
    fft::AlignedBuffer inputBlock_, pendingBlock_, overlap_, work_, accumulator_, inputSpectra_;
    std::vector<int64_t> blockGeneration_;
    Version versions_[2];
};
