#pragma once

#include <atomic>
#include <cstddef>

// Hands a fixed array of N elements from one writer thread to one reader thread by exchanging
// pointers, without locks. The writer fills its buffer and publishes it; the reader swaps the
// published buffer for a zeroed spare and keeps it as a complete snapshot. After a swap the writer
// continues in that zeroed spare, so every change rewrites the whole content it hands over.
// Only the reader allocates and frees.
template <class T, size_t N>
class PointerSwapArray
{
public:
    PointerSwapArray() : write_(new T[N]()), read_(new T[N]()) {}

    virtual ~PointerSwapArray()
    {
        T* pointers[] = {read_, write_.load(), spare_, published_.load()};
        for (size_t i = 0; i < 4; ++i) {
            bool seen = false;
            for (size_t j = 0; j < i; ++j)
                seen = seen || pointers[j] == pointers[i];
            if (!seen)
                delete[] pointers[i];
        }
    }

    PointerSwapArray(const PointerSwapArray&) = delete;
    PointerSwapArray& operator=(const PointerSwapArray&) = delete;

    static constexpr size_t size() { return N; }

    // Writer: takes the buffer back from the slot and answers the buffer to modify.
    T* beginWrite()
    {
        if (T* taken = published_.exchange(nullptr, std::memory_order_acq_rel))
            write_.store(taken, std::memory_order_release);
        return write_.load(std::memory_order_relaxed);
    }

    // Writer: hands the modified buffer over.
    void publish() { published_.exchange(write_.load(std::memory_order_relaxed), std::memory_order_acq_rel); }

    // Reader: true when a newer snapshot was taken; readBuffer() then shows it. A failed attempt
    // (the writer is between beginWrite and publish, or nothing new was published) keeps the spare.
    bool takeNewest()
    {
        if (spare_ == nullptr)
            spare_ = new T[N]();
        T* expected = write_.load(std::memory_order_acquire);
        if (!published_.compare_exchange_strong(expected, spare_, std::memory_order_acq_rel))
            return false;
        delete[] read_;
        read_ = expected;
        spare_ = nullptr;
        return true;
    }

    const T* readBuffer() const { return read_; }

private:
    std::atomic<T*> write_;
    T* read_;
    std::atomic<T*> published_{nullptr};
    T* spare_ = nullptr;
};
