// A text of at most N - 1 bytes that one thread writes and another reads without a lock: the
// writer hands over a complete fixed buffer, the reader swaps in the newest one. Texts are cut
// on a UTF-8 character boundary and always NUL-terminated.
#pragma once

#include "sdk/vst3/stringconvert.h"
#include "source/DSP/Realtime/PointerSwapArray.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

template <size_t N>
class DisplayText
{
public:
    static constexpr size_t kCapacity = N;

    // Writer.
    void set(std::string_view text)
    {
        char* buffer = buffers_.beginWrite();
        vst3::copyToField(text, buffer, N);
        buffers_.publish();
    }

    // Reader: the newest text handed over (the previous one when nothing new arrived).
    const char* read()
    {
        buffers_.takeNewest();
        return buffers_.readBuffer();
    }

private:
    PointerSwapArray<char, N> buffers_;
};

// A text that one thread replaces and any number of threads copy out, under a mutex held for one
// string copy at most. Not for the audio thread.
class SharedText
{
public:
    void set(std::string_view text)
    {
        std::string next(text);
        std::lock_guard<std::mutex> lock(mutex_);
        text_.swap(next);
    }
    std::string get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};
