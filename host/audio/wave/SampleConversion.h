#pragma once

#include <cstdint>

// The devices' 16-bit interleaved samples and the engine's float channels. Reading scales by
// 2^-15; writing clips to +-1, scales to +-32767 and rounds to the nearest (even on a tie).
void DeinterleaveInt16(const int16_t* source, int channels, int frames, float* const* destination);
// Frames [offset, offset + frames) of the source channels into `channels` interleaved channels;
// a channel the source lacks (or a null pointer) is silent.
void InterleaveToInt16(int sourceChannels, const float* const* source, int offset, int frames, int channels,
                       int16_t* destination);
