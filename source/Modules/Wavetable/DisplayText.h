// A text of at most N - 1 bytes that one thread writes and another reads without a lock: the
// writer hands over a complete fixed buffer, the reader swaps in the newest one. Texts are cut
// on a UTF-8 character boundary and always NUL-terminated.
#pragma once

#include "sdk/vst3/stringconvert.h"
#include "source/DSP/Realtime/PointerSwapArray.h"

#include <cstddef>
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
