// The per-block paths of the wave device adapters under a counting global operator new: the
// input's block (conversion and engine hand-over) and the output's block may not allocate.
#include "DSP/AllocationCounter.h"

#include "host/audio/AudioBlockEngine.h"
#include "host/audio/WorkThread.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/wave/SpecDSoundDevices.h"
#include "host/audio/wave/SpecWaveDevices.h"

#include <gtest/gtest.h>

#include <vector>

namespace waveallocationtest {

// Plays each block to an output device of either kind.
template <class Output>
class OutputEngine : public IAudioBlockEngine
{
public:
    explicit OutputEngine(Output& output) : output_(output) {}
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t) override
    {
        output_.WriteOutput(channels, inputs, frames);
        ++blocks;
    }
    int blocks = 0;

private:
    Output& output_;
};

// Gives the test the input's block handler.
class InputUnderTest : public CSpecWaveInDevice
{
public:
    using CSpecWaveInDevice::OnData;
};

// The mmap adapters with their segments moved by the test's thread alone.
class MmapInputUnderTest : public CSpecDSoundInDevice
{
public:
    ~MmapInputUnderTest() override { CWaveDevice::Close(); }
    using CSpecDSoundInDevice::OnSegment;

protected:
    bool WantsPcm() const override { return false; }
    // The device thread still wakes when the device starts; it moves no segment here.
    void OnDeviceEvent() override {}
};

class MmapOutputUnderTest : public CSpecDSoundOutDevice
{
public:
    ~MmapOutputUnderTest() override { CWaveDevice::Close(); }
    using CSpecDSoundOutDevice::OnSegment;

protected:
    bool WantsPcm() const override { return false; }
    // The device thread still wakes when the device starts; it moves no segment here.
    void OnDeviceEvent() override {}
};

}  // namespace waveallocationtest

TEST(WaveAllocation, InputAndOutputBlocksAllocateNothing)
{
    CSEHandler::PrepareThread();
    CSpecWaveOutDevice output;
    output.SetBufferLayout(4, 256);
    ASSERT_TRUE(output.OpenByName("null", {48000, 16, 2}));
    ASSERT_TRUE(output.AllocateBuffers(256));
    waveallocationtest::OutputEngine<CSpecWaveOutDevice> engine(output);
    CWorkThread worker(&engine);
    waveallocationtest::InputUnderTest input;
    input.SetBufferLayout(4, 256);
    ASSERT_TRUE(input.OpenByName("null", {48000, 16, 2}));
    input.SetWorker(&worker);
    std::vector<int16_t> samples(2 * 256, 1000);
    input.OnData(samples.data(), 256, 0);  // the first block sizes the engine buffer
    EXPECT_NO_HEAP_CALLS([&] {
        input.OnData(samples.data(), 256, 10);
        input.OnData(samples.data(), 200, 20);
    });
    EXPECT_EQ(engine.blocks, 3);
}

TEST(WaveAllocation, MmapSegmentsAllocateNothing)
{
    CSEHandler::PrepareThread();
    waveallocationtest::MmapOutputUnderTest output;
    ASSERT_TRUE(output.OpenByName("null", 256, {48000, 16, 2}));
    ASSERT_TRUE(output.Start());
    waveallocationtest::OutputEngine<CSpecDSoundOutDevice> engine(output);
    CWorkThread worker(&engine);
    waveallocationtest::MmapInputUnderTest input;
    input.SetWorker(&worker);
    ASSERT_TRUE(input.OpenByName("null", 256, {48000, 16, 2}));
    ASSERT_TRUE(input.Start());
    EXPECT_NO_HEAP_CALLS([&] {
        input.OnSegment();
        output.OnSegment();
        input.OnSegment();
        output.OnSegment();
        output.OnSegment();
    });
    EXPECT_EQ(engine.blocks, 2);
}
