#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

// A growable buffer of T on 256-byte boundaries. Growing copies the elements in use into the new
// block and zeroes the rest; a failed allocation leaves no buffer at all.
template <class T>
class TAlignedBuf
{
public:
    static constexpr size_t kAlignment = 256;

    TAlignedBuf() = default;
    ~TAlignedBuf() { std::free(data_); }
    TAlignedBuf(const TAlignedBuf&) = delete;
    TAlignedBuf& operator=(const TAlignedBuf&) = delete;

    // Makes room for n elements; answers whether a buffer exists.
    bool SetSize(size_t n)
    {
        if (capacity_ < n) {
            const size_t bytes = (n * sizeof(T) + kAlignment - 1) / kAlignment * kAlignment;
            auto* grown = static_cast<T*>(std::aligned_alloc(kAlignment, bytes));
            if (grown) {
                if (data_)
                    std::memcpy(grown, data_, size_ * sizeof(T));
                std::memset(grown + size_, 0, bytes - size_ * sizeof(T));
            }
            std::free(data_);
            data_ = grown;
            capacity_ = grown ? bytes / sizeof(T) : 0;
        }
        size_ = data_ ? n : 0;
        return data_ != nullptr;
    }

    T* Data() { return data_; }
    const T* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
