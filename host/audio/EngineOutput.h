#pragma once

// An output device as the engine's routing sees it: whether it takes a block now, how many
// channels it has, and the block itself (null channel pointers play silence or leave that
// channel alone). WriteOutput runs on the thread that ran the block.
class IEngineOutput
{
public:
    virtual ~IEngineOutput() = default;
    virtual bool TakesOutput() const = 0;
    virtual int OutputChannelCount() const = 0;
    virtual void WriteOutput(int channels, float* const* samples, int frames) = 0;
};
