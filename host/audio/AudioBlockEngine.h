#pragma once

#include <cstdint>

// The engine's block operation as the audio side calls it: one audio block with its input
// channels, frame count, channel count and the device's time stamp for the block.
class IAudioBlockEngine
{
public:
    virtual ~IAudioBlockEngine() = default;
    virtual void Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp) = 0;
};
