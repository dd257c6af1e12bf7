// Captured audio is written into a wavetable on the audio thread: once the capture is prepared,
// neither a single frame (resampled, stored, its pyramid rebuilt) nor a multi-frame hand-over may
// touch the heap, nor may the process call that records the input and writes the frames.
#include "AllocationCounter.h"
#include "ProcessorTestMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(WavetableCaptureAllocation, WriteFramesStaysOffTheHeap)
{
    auto state = std::make_unique<WTOscState>(0);
    state->table().prepareCapture();
    std::vector<float> samples(size_t(256) * 3000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.01));

    EXPECT_NO_HEAP_CALLS([&] {
        EXPECT_TRUE(state->writeFrames(false, 0, 1, 400, samples.data()));     // upsampled
        EXPECT_TRUE(state->writeFrames(false, 9, 1, 3000, samples.data()));    // downsampled, count grows
        EXPECT_TRUE(state->writeFrames(true, 0, 1, 2048, samples.data()));     // copied, count 1
        EXPECT_TRUE(state->writeFrames(true, 0, 256, 3000, samples.data()));   // handed over
        EXPECT_FALSE(state->writeFrames(true, 0, 256, 3000, samples.data()));  // still pending
    });
}

TEST(WavetableCaptureAllocation, ProcessCallsThatRecordAndWriteStayOffTheHeap)
{
    using namespace vst3;
    testsupport::TempHome home;
    auto host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(true));
    ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
    dsp->setActive(true);
    dsp->setProcessing(true);
    HostProcessData block({2}, {2}, 512);
    int64_t at = 0;
    auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            block.beginBlock(512);
            for (int s = 0; s < 512; ++s, ++at)
                block.input(0, 0)[s] = block.input(0, 1)[s] = float(std::sin(double(at) * 0.05));
            dsp->process(block.data());
        }
    };
    // A single frame of 3,000 samples, then a whole table of 100-sample frames written at once and
    // a second one that waits for the first hand-over.
    for (int64_t mode : {2, 3, 3}) {
        dsp->notify(TestMessage("InputCapture")
                        .integer("Mode", mode)
                        .integer("SplitLen", mode == 2 ? 3000 : 100)
                        .get());
        EXPECT_NO_HEAP_CALLS([&] { play(60); });
    }
    EXPECT_TRUE(dsp->inputCapture().active());
    EXPECT_TRUE(dsp->oscillator(1).wavetable()->table().hasPendingCapture());
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->terminate();
}

}  // namespace
