// A fixed block of floats that reads as zeros from the start and takes resident memory only for
// the pages written: the system backs each page when it is first written. Its address never
// changes while the buffer lives; page aligned.
#pragma once

#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <utility>

class ZeroPageBuffer
{
public:
    ZeroPageBuffer() = default;
    explicit ZeroPageBuffer(std::size_t count) : size_(count)
    {
        if (count == 0)
            return;
        void* block = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<float*>(block);
    }
    ZeroPageBuffer(const ZeroPageBuffer&) = delete;
    ZeroPageBuffer& operator=(const ZeroPageBuffer&) = delete;
    ZeroPageBuffer(ZeroPageBuffer&& other) noexcept { swap(other); }
    ZeroPageBuffer& operator=(ZeroPageBuffer&& other) noexcept
    {
        ZeroPageBuffer gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~ZeroPageBuffer()
    {
        if (data_)
            munmap(data_, bytes());
    }

    void swap(ZeroPageBuffer& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    // Every value zero again, the written pages given back to the system.
    void clear()
    {
        if (data_ && madvise(data_, bytes(), MADV_DONTNEED) != 0) {
            for (std::size_t i = 0; i < size_; ++i)
                data_[i] = 0.0f;
        }
    }

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t bytes() const { return size_ * sizeof(float); }

    float* data_ = nullptr;
    std::size_t size_ = 0;
};
