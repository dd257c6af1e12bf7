/*
 * Converts between interleaved 16-bit samples and one float array per channel, a channel at a time
 * with a stride of the channel count; nothing is allocated.
 */
#include "host/audio/wave/SampleConversion.h"

#include <cmath>

void DeinterleaveInt16(const int16_t* source, int channels, int frames, float* const* destination)
{
    constexpr double scale = 1.0 / 32768.0;
    for (int c = 0; c < channels; ++c) {
        float* out = destination[c];
        const int16_t* in = source + c;
        for (int i = 0; i < frames; ++i)
            out[i] = static_cast<float>(in[i * channels] * scale);
    }
}

void InterleaveToInt16(int sourceChannels, const float* const* source, int offset, int frames, int channels,
                       int16_t* destination)
{
    for (int c = 0; c < channels; ++c) {
        const float* in = c < sourceChannels && source != nullptr ? source[c] : nullptr;
        int16_t* out = destination + c;
        if (in == nullptr) {
            for (int i = 0; i < frames; ++i)
                out[i * channels] = 0;
            continue;
        }
        in += offset;
        for (int i = 0; i < frames; ++i) {
            const float x = in[i];
            // Half the difference of the absolute values is x clipped to +-1: 1.5 gives (2.5 -
            // 0.5) * 0.5 = 1 and so 32767, while 0.25 stays 0.25 and gives 8191.75, rounded to
            // 8192.
            out[i * channels] = static_cast<int16_t>(
                std::lrint((std::fabs(x + 1.0f) - std::fabs(x - 1.0f)) * 0.5f * 32767.0f));
        }
    }
}
