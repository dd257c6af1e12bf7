// One uniformly partitioned frequency-domain delay line: the input is cut into blocks of P
// samples, each block's spectrum (FFT size 2P) meets partition i of the impulse i blocks later,
// and the sum is overlap-added. A block's result starts P samples after the block began.
//
// Each partition's slot row is a small delay line of slot numbers, so a new impulse reaches
// partition i at the (i + 1)-th block end after the change: input that entered before keeps
// meeting the old spectra to its end.
#pragma once

#include "sdk/fft/Fft.h"

#include <cstdint>
#include <memory>
#include <vector>

class FDLConvolver
{
public:
    // Covers `span` impulse samples with partitions of 2^log2Partition samples.
    FDLConvolver(int32_t span, int32_t log2Partition);

    float processSample(float x)
    {
        inputBlock_[static_cast<size_t>(pos_)] = x;
        const float out = overlap_[static_cast<size_t>(pos_)];
        if (++pos_ < p_)
            return out;
        pos_ = 0;
        processBlock();
        return out;
    }

    // Installs the impulse on the processing thread.
    void setImpulse(const float* p, int32_t length);
    // The partition spectra of an impulse, on any thread: reads only P and the setup.
    std::shared_ptr<fft::AlignedBuffer> prepareSpectra(const float* p, int32_t length) const;
    // Installs prepared spectra on the processing thread.
    void commitSpectra(const fft::AlignedBuffer& spectra);
    // Clears the input and the overlap; the impulse stays.
    void reset();

    int32_t partitionSize() const { return p_; }
    int32_t partitions() const { return n_; }
    int32_t span() const { return span_; }
    bool atBlockStart() const { return pos_ == 0; }
    bool ready() const { return setup_ != nullptr; }

private:
    void processBlock();
    // Moves partition i's newest row entry on to a fresh slot and returns that slot's spectrum.
    float* nextSlot(int32_t i);
    void silence(int32_t i);
    float* slot(int32_t i, int32_t s)
    {
        return impulseSpectra_.data() +
               (static_cast<size_t>(i) * (i + 1) / 2 + s) * static_cast<size_t>(twoP_);
    }
    int32_t* row(int32_t i) { return slotTable_.data() + static_cast<size_t>(i) * (i + 1) / 2; }

    int32_t p_, n_, span_, twoP_, twoPN_;
    int32_t ringOffset_ = 0;
    int32_t pos_ = 0;
    float scale_;
    const fft::Setup* setup_;
    fft::AlignedBuffer inputBlock_, overlap_, work_, accumulator_, inputSpectra_, impulseSpectra_;
    std::vector<int32_t> readIdx_, writeIdx_, slotTable_;
};
