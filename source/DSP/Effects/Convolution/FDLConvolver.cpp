#include "source/DSP/Effects/Convolution/FDLConvolver.h"

#include <algorithm>
#include <cstring>

FDLConvolver::FDLConvolver(int32_t span, int32_t log2Partition)
    : p_(1 << log2Partition), n_(std::max(0, (span + p_ - 1) >> log2Partition)), span_(span), twoP_(2 * p_),
      twoPN_(2 * p_ * n_), scale_(0.5f / static_cast<float>(p_)),
      setup_(fft::Setup::get(2 * p_, fft::Kind::Real)), inputBlock_(static_cast<size_t>(twoP_)),
      overlap_(static_cast<size_t>(twoP_)), work_(setup_ ? setup_->workFloatCount() : 0),
      accumulator_(static_cast<size_t>(twoP_)), inputSpectra_(static_cast<size_t>(std::max(twoPN_, twoP_))),
      impulseSpectra_(static_cast<size_t>(n_) * (n_ + 1) * p_), readIdx_(static_cast<size_t>(n_), 0),
      writeIdx_(static_cast<size_t>(n_), 0), slotTable_(static_cast<size_t>(n_) * (n_ + 1) / 2, -1)
{}

void FDLConvolver::processBlock()
{
    if (setup_ == nullptr || n_ == 0)
        return;
    float* spectrum = inputSpectra_.data() + ringOffset_;
    setup_->transform(inputBlock_.data(), spectrum, work_.data(), fft::Direction::Forward);
    float* accumulator = accumulator_.data();
    std::fill(accumulator, accumulator + twoP_, 0.0f);
    for (int32_t i = 0; i < n_; ++i) {
        int32_t* r = row(i);
        const int32_t read = readIdx_[static_cast<size_t>(i)];
        const int32_t next = read + 1 == i + 1 ? 0 : read + 1;
        const int32_t s = r[next];
        r[next] = r[read];
        readIdx_[static_cast<size_t>(i)] = next;
        if (s != -1)
            setup_->convolveAccumulate(inputSpectra_.data() + ringOffset_, slot(i, s), accumulator, scale_);
        ringOffset_ += twoP_;
        if (ringOffset_ == twoPN_)
            ringOffset_ = 0;
    }
    setup_->transform(accumulator, accumulator, work_.data(), fft::Direction::Backward);
    float* overlap = overlap_.data();
    for (int32_t k = 0; k < p_; ++k) {
        overlap[k] = overlap[p_ + k] + accumulator[k];
        overlap[p_ + k] = accumulator[p_ + k];
    }
    ringOffset_ = (ringOffset_ == 0 ? twoPN_ : ringOffset_) - twoP_;
}

float* FDLConvolver::nextSlot(int32_t i)
{
    int32_t& w = writeIdx_[static_cast<size_t>(i)];
    w = w + 1 == i + 1 ? 0 : w + 1;
    row(i)[readIdx_[static_cast<size_t>(i)]] = w;
    return slot(i, w);
}

void FDLConvolver::silence(int32_t i)
{
    row(i)[readIdx_[static_cast<size_t>(i)]] = -1;
}

void FDLConvolver::setImpulse(const float* p, int32_t length)
{
    if (setup_ == nullptr)
        return;
    for (int32_t i = 0; i < n_; ++i) {
        if (length <= i * p_) {
            silence(i);
            continue;
        }
        float* s = nextSlot(i);
        std::fill(s, s + twoP_, 0.0f);
        std::memcpy(s, p + static_cast<size_t>(i) * p_,
                    sizeof(float) * static_cast<size_t>(std::min(length - i * p_, p_)));
        setup_->transform(s, s, work_.data(), fft::Direction::Forward);
    }
}

std::shared_ptr<fft::AlignedBuffer> FDLConvolver::prepareSpectra(const float* p, int32_t length) const
{
    if (setup_ == nullptr)
        return nullptr;
    const int32_t count = std::max(0, (length + p_ - 1) / p_);
    auto spectra = std::make_shared<fft::AlignedBuffer>(static_cast<size_t>(count) * twoP_);
    fft::AlignedBuffer scratch(setup_->workFloatCount());
    if ((count > 0 && spectra->data() == nullptr) || scratch.data() == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        float* segment = spectra->data() + static_cast<size_t>(i) * twoP_;
        std::memcpy(segment, p + static_cast<size_t>(i) * p_,
                    sizeof(float) * static_cast<size_t>(std::min(length - i * p_, p_)));
        setup_->transform(segment, segment, scratch.data(), fft::Direction::Forward);
    }
    return spectra;
}

void FDLConvolver::commitSpectra(const fft::AlignedBuffer& spectra)
{
    const auto k = static_cast<int32_t>(spectra.size() / static_cast<size_t>(twoP_));
    for (int32_t i = 0; i < n_; ++i) {
        if (i >= k) {
            silence(i);
            continue;
        }
        std::memcpy(nextSlot(i), spectra.data() + static_cast<size_t>(i) * twoP_,
                    sizeof(float) * static_cast<size_t>(twoP_));
    }
}

void FDLConvolver::reset()
{
    for (fft::AlignedBuffer* buffer : {&inputBlock_, &overlap_, &inputSpectra_})
        std::fill(buffer->data(), buffer->data() + buffer->size(), 0.0f);
    ringOffset_ = pos_ = 0;
}
