// Audio input captured into a wavetable through "InputCapture" and the process call of the effect
// variant: the capture starts at a rising zero crossing, one frame lands over the frame the table
// position shows, a whole table is handed to the poll and lands there, and bad requests or a stop
// change nothing.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace vst3;

namespace {

constexpr int kFrame = WavetableFrames::kFrameSize;
constexpr double kTwoPi = 6.283185307179586;
constexpr int32 kBlock = 64;

class InputCaptureMessages : public ProcessingProcessorFixture
{
protected:
    void SetUp() override
    {
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(true));
        ProcessingProcessorFixture::SetUp();
        block = std::make_unique<HostProcessData>(std::vector<int32>{2}, std::vector<int32>{2}, kBlock);
    }

    tresult capture(std::optional<int64_t> mode, std::optional<int64_t> splitLength)
    {
        TestMessage message("InputCapture");
        if (mode)
            message.integer("Mode", *mode);
        if (splitLength)
            message.integer("SplitLen", *splitLength);
        controller->received.clear();
        return dsp->notify(message.get());
    }
    bool edited() const
    {
        for (const auto& r : controller->received)
            if (r.id == "PresetEdited")
                return true;
        return false;
    }

    // Plays `samples` of the input (left channel; the right one silent) in blocks.
    template <class Signal>
    void play(int64_t samples, Signal&& signal)
    {
        for (int64_t at = 0; at < samples; at += kBlock) {
            const auto n = int32(std::min<int64_t>(kBlock, samples - at));
            block->beginBlock(n);
            for (int32 s = 0; s < n; ++s) {
                block->input(0, 0)[s] = signal(at + s);
                block->input(0, 1)[s] = 0.0f;
            }
            ASSERT_EQ(dsp->process(block->data()), kResultOk);
        }
    }

    WavetableFrames& frames(int32_t slot) { return dsp->oscillator(slot).wavetable()->table(); }
    std::vector<float> frameCopy(int32_t slot, int index)
    {
        const float* f = frames(slot).frame(index);
        return {f, f + kFrame};
    }
    // The largest difference between frame `index` and amplitude x sin of h cycles per frame.
    float deviationFromSine(int32_t slot, int index, int h, float amplitude)
    {
        const float* f = frames(slot).frame(index);
        float worst = 0.0f;
        for (int i = 0; i < kFrame; ++i)
            worst = std::max(worst, std::fabs(f[i] - amplitude * float(std::sin(kTwoPi * h * i / kFrame))));
        return worst;
    }

    std::unique_ptr<HostProcessData> block;
};

}  // namespace

// One frame: the sine starts anywhere in its cycle, the frame starts at its rising zero crossing
// and replaces only the frame the table position showed when the capture was armed.
TEST_F(InputCaptureMessages, OneFrameLandsOverTheShownFrameFromARisingCrossing)
{
    struct Case
    {
        int32_t slot;
        int32_t splitLength;  // 0: the table's own frame size, reported to the editor
        int harmonic;         // cycles per captured frame
        int frameCount;
        double position;
        int written;
    };
    for (const Case& c : {Case{0, 400, 1, 4, 0.0, 0}, Case{1, 3000, 3, 7, 0.5, 3}, Case{2, 0, 2, 4, 1.0, 3},
                          Case{0, 16384, 1, 256, 0.25, 64}}) {
        SCOPED_TRACE(c.splitLength);
        ASSERT_TRUE(frames(c.slot).setFrameCount(c.frameCount));
        dsp->oscillator(c.slot).wavetable()->setParamNormalized(WTOscState::kParamTablePos, c.position, 0);
        const int other = c.written == 0 ? 1 : c.written - 1;
        const std::vector<float> before = frameCopy(c.slot, other);
        const int32_t version = frames(c.slot).version();

        ASSERT_EQ(capture(c.slot * 2, c.splitLength), kResultOk);
        EXPECT_TRUE(edited());
        EXPECT_TRUE(dsp->inputCapture().active());
        EXPECT_EQ(dsp->inputCapture().displayedFrame(), c.written);
        const int period = c.splitLength == 0 ? kFrame : c.splitLength;
        // A third of a cycle in: the capture waits for the fall and the rise.
        const double cycle = double(period) / c.harmonic;
        play(3 * int64_t(period),
             [&](int64_t i) { return 0.8f * float(std::sin(kTwoPi * (double(i) / cycle + 0.33))); });

        EXPECT_FALSE(dsp->inputCapture().active());
        EXPECT_EQ(dsp->inputCapture().displayedFrame(), -1);
        EXPECT_EQ(frames(c.slot).frameCount(), c.frameCount);
        EXPECT_GT(frames(c.slot).version(), version);
        // One sample of phase at most (the rising sample is the first one recorded).
        EXPECT_LT(deviationFromSine(c.slot, c.written, c.harmonic, 0.8f), 0.8f * kTwoPi / cycle + 0.01f);
        EXPECT_EQ(frameCopy(c.slot, other), before);
        std::vector<int64_t> guessed;
        for (const auto& r : poll("WTEdit"))
            if (r.attributes.count("GuessedFrameSize"))
                guessed.push_back(std::get<int64_t>(r.attributes.at("GuessedFrameSize")));
        EXPECT_EQ(guessed, c.splitLength == 0 ? std::vector<int64_t>{kFrame} : std::vector<int64_t>{});
    }
}

// A whole table: 256 frames recorded over many blocks wait for the poll, which puts them in place
// and makes them the table; a second capture finished while the first waits is written once the
// poll took the first.
TEST_F(InputCaptureMessages, WholeTableWaitsForThePollAndReplacesTheTable)
{
    constexpr int kSize = 256;
    const int64_t length = int64_t(kSize) * 256 + 4 * kSize;
    auto rising = [](int64_t i) {  // frame k of the sine at amplitude (k + 1) / 256
        return float(double(i / kSize + 1) / 256.0 * std::sin(kTwoPi * double(i) / kSize));
    };
    auto falling = [](int64_t i) { return float(0.5 * std::sin(kTwoPi * 2.0 * double(i) / kSize)); };
    ASSERT_EQ(frames(1).frameCount(), 4);

    ASSERT_EQ(capture(3, kSize), kResultOk);
    EXPECT_EQ(dsp->inputCapture().displayedFrame(), 0);
    play(length, rising);
    EXPECT_FALSE(dsp->inputCapture().active());
    EXPECT_EQ(frames(1).frameCount(), 4);  // nothing yet: the frames wait for the poll
    EXPECT_TRUE(frames(1).hasPendingCapture());

    ASSERT_EQ(capture(3, kSize), kResultOk);
    play(length, falling);
    EXPECT_TRUE(dsp->inputCapture().active());  // recorded, the first hand-over still waiting

    poll("PresetEdited");
    EXPECT_EQ(frames(1).frameCount(), 256);
    for (int k : {0, 1, 100, 255})
        EXPECT_LT(deviationFromSine(1, k, 1, float(k + 1) / 256.0f), 0.03f) << k;

    play(kBlock, falling);
    EXPECT_FALSE(dsp->inputCapture().active());
    poll("PresetEdited");
    for (int k : {0, 255})
        EXPECT_LT(deviationFromSine(1, k, 2, 0.5f), 0.03f) << k;
}

// Requests without both numbers, for a slot that is not a main oscillator or with a frame size
// outside 8..16,384 arm nothing; a stop ends a capture and nothing is written.
TEST_F(InputCaptureMessages, BadRequestsAndAStopLeaveTheTable)
{
    struct Case
    {
        std::optional<int64_t> mode;
        std::optional<int64_t> splitLength;
    };
    const std::vector<float> before = frameCopy(0, 0);
    for (const Case& c : {Case{std::nullopt, 400}, Case{0, std::nullopt}, Case{6, 400}, Case{-2, 400},
                          Case{0, 7}, Case{1, 16385}, Case{0, -400}}) {
        EXPECT_EQ(capture(c.mode, c.splitLength), kResultOk);
        EXPECT_FALSE(edited());
        EXPECT_FALSE(dsp->inputCapture().active());
    }

    ASSERT_EQ(capture(0, 400), kResultOk);
    ASSERT_TRUE(dsp->inputCapture().active());
    play(200, [](int64_t i) { return float(std::sin(kTwoPi * double(i) / 400.0)); });
    EXPECT_TRUE(dsp->inputCapture().recording());
    EXPECT_EQ(capture(-1, 0), kResultOk);
    EXPECT_TRUE(edited());
    EXPECT_FALSE(dsp->inputCapture().active());
    EXPECT_EQ(dsp->inputCapture().displayedFrame(), -1);
    play(2000, [](int64_t i) { return float(std::sin(kTwoPi * double(i) / 400.0)); });
    EXPECT_EQ(frameCopy(0, 0), before);
}
