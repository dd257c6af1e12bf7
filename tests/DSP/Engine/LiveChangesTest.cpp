// Changes while a note plays, rendered through the process call and written to wave files for a
// listen. Parameter changes that arrive as steps (editor messages, a host's single point per
// block) glide instead of jumping: a staircase of cutoff or volume moves leaves no sidebands at its
// pace, a large cutoff step leaves no click, and host ramps pass as they are. A filter type
// change fades from the old type's models to the new ones, without waiting for a poll.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/fft/Fft.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Parameters/ParamIds.h"
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Sidebands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLowPass24 = 7;
constexpr int32_t kHighPass12 = 9;

// How a value reaches the processor.
enum class Path
{
    Editor,     // a "PrivateParamChange" message before the block
    HostPoint,  // one point in the block, at the offset given
    HostRamp,   // points that ramp to the value over the block
};

class LiveChanges : public StereoRenderFixture
{
protected:
    LiveChanges() : StereoRenderFixture(kRate, kBlock, "norva_live_changes_") {}
    void SetUp() override
    {
        StereoRenderFixture::SetUp();
        start(kRealtime);
    }
    void start(int32 mode)
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        ProcessSetup setup{mode, kSample32, kBlock, kRate};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block->data().processMode = mode;
    }
    // The first sounding voice's filter 1.
    const VellFilter* playingFilter()
    {
        for (int32_t v = 0; v < 32; ++v)
            if (dsp->voice(v).active)
                return dsp->voice(v).filter(0);
        return nullptr;
    }
    // Oscillator A's sine at 440 Hz, through voice filter 1 as a low pass when `filtered`.
    void sinePatch(bool filtered, double cutoff)
    {
        VellFilter& filter = dsp->voiceFilter(0);
        filter.setParamNormalized(VellFilter::kParamEnable, filtered ? 1.0 : 0.0, 1);
        filter.setParamNormalized(VellFilter::kParamType, kLowPass24 / 106.0, 1);
        filter.setParamNormalized(VellFilter::kParamFreq, cutoff, 1);
        dsp->voiceFilter(1).setParamNormalized(VellFilter::kParamEnable, 0.0, 1);
        dsp->routingSlot(0).setParamNormalized(3, filtered ? 0.0 : 1.0 / 3.0, 1);
    }

    // Sends `value` to parameter `index` of module `type` 0 by `path` for the coming block (a host
    // point at `offset`).
    void send(Path path, const char* type, int32_t index, double value, double from, int32 offset = 0)
    {
        if (path == Path::Editor) {
            EXPECT_EQ(dsp->notify(TestMessage("PrivateParamChange")
                                      .record("PrivateParamChange", privateChange(type, 0, index, value))
                                      .get()),
                      kResultOk);
            return;
        }
        int32 slot = 0;
        IParamValueQueue* queue = block->inputChanges().addParameterData(makeParamID(type, 0, index), slot);
        ASSERT_NE(queue, nullptr);
        if (path == Path::HostRamp)
            queue->addPoint(0, from, slot);
        queue->addPoint(path == Path::HostRamp ? kBlock - 1 : offset, value, slot);
    }

    // Note 69 held for `seconds`; `atBlock(b)` may change parameters before block b. Answers the
    // left channel and writes both to `name`.wav.
    std::vector<float> render(const std::string& name, double seconds,
                              const std::function<void(int32_t)>& atBlock)
    {
        std::vector<float> left, right;
        const auto blocks = static_cast<int32_t>(seconds * kRate / kBlock);
        for (int32_t b = 0; b < blocks; ++b) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            block->inputChanges().clearQueue();
            if (b == 0) {
                Event on = notetest::noteOn(69, 1.0f);
                block->inputEvents().addEvent(on);
            }
            atBlock(b);
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        }
        writeWave(name, left, right);
        return left;
    }

    // The strongest component within two bins of carrier ± k × pace (k = 1..4), in dB against the
    // carrier, over a Blackman-Harris window of 32,768 samples from `start`.
    static double sidebandsDb(const std::vector<float>& x, size_t start, double carrierHz, double paceHz)
    {
        constexpr int kSize = 32768;
        fft::AlignedBuffer time(kSize);
        fft::AlignedBuffer spectrum(kSize);
        fft::AlignedBuffer work(kSize + 2);
        for (int i = 0; i < kSize; ++i) {
            const double t = 2.0 * kPi * i / (kSize - 1);
            const double w =
                0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
            time[i] = static_cast<float>(w * x[start + static_cast<size_t>(i)]);
        }
        fft::Setup::get(kSize, fft::Kind::Real)
            ->transformOrdered(time.data(), spectrum.data(), work.data(), fft::Direction::Forward);
        const double binHz = kRate / kSize;
        const auto power = [&](int k) {
            return k <= 0 || k >= kSize / 2 ? 0.0
                                            : double(spectrum[2 * k]) * spectrum[2 * k] +
                                                  double(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
        };
        return testsupport::worstSidebandDb(power, binHz, carrierHz, paceHz);
    }

    // The largest step between neighbouring samples in [from, to).
    static float largestStep(const std::vector<float>& x, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
            step = std::max(step, std::fabs(x[i] - x[i - 1]));
        return step;
    }
};

// A knob dragged slowly: a new value every 16 ms (every third block), from the editor or as the
// host's single point, wherever in its block the point lands. The glides join the steps into one
// slope, so nothing sounds at 62.5 Hz around the sine.
TEST_F(LiveChanges, StaircaseMovesEvery16MsLeaveNoSidebands)
{
    struct Case
    {
        const char* name;
        bool filtered;
        const char* type;
        int32_t index;
        double from;
        double to;
        Path path;
        int32 offset;
    };
    const Case cases[] = {
        {"cutoff_editor", true, "VoiceFilter", VellFilter::kParamFreq, 0.45, 0.55, Path::Editor, 0},
        {"cutoff_host_point", true, "VoiceFilter", VellFilter::kParamFreq, 0.45, 0.55, Path::HostPoint, 0},
        {"cutoff_host_point_1", true, "VoiceFilter", VellFilter::kParamFreq, 0.45, 0.55, Path::HostPoint, 1},
        {"cutoff_host_point_64", true, "VoiceFilter", VellFilter::kParamFreq, 0.45, 0.55, Path::HostPoint,
         64},
        {"cutoff_host_point_last", true, "VoiceFilter", VellFilter::kParamFreq, 0.45, 0.55, Path::HostPoint,
         kBlock - 1},
        {"volume_editor", false, "Oscillator", OscState::kParamVolume, 0.5, 0.9, Path::Editor, 0},
        {"volume_host_point", false, "Oscillator", OscState::kParamVolume, 0.5, 0.9, Path::HostPoint, 0},
        {"volume_host_point_64", false, "Oscillator", OscState::kParamVolume, 0.5, 0.9, Path::HostPoint, 64},
    };
    constexpr int32_t kStepBlocks = 3;  // 768 samples: 16 ms
    constexpr int32_t kFirstStep = 40;
    constexpr int32_t kSteps = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dsp->resetPlayState();
        sinePatch(c.filtered, c.filtered ? c.from : 0.45);
        if (!c.filtered)
            dsp->oscillator(0).setParamNormalized(OscState::kParamVolume, c.from, 1);
        const auto valueAt = [&](int32_t step) { return c.from + (c.to - c.from) * step / kSteps; };
        const std::vector<float> out = render(c.name, 1.4, [&](int32_t b) {
            const int32_t step = (b - kFirstStep) / kStepBlocks + 1;
            if (b >= kFirstStep && (b - kFirstStep) % kStepBlocks == 0 && step <= kSteps)
                send(c.path, c.type, c.index, valueAt(step), valueAt(step - 1), c.offset);
        });
        // From 8 steps in to well before the last.
        const double db = sidebandsDb(out, size_t(kFirstStep + 8 * kStepBlocks) * kBlock, 440.0, 62.5);
        std::printf("%s: sidebands %.1f dB\n", c.name, db);
        EXPECT_LT(db, -80.0);
    }
}

// A cutoff step of an octave and a half while the sine plays (about 150 to 880 Hz): a host's ramp to
// it over one block passes as it is and starts no glide; the same step from the editor or as a
// single point glides, and no sample moves further than on the ramp.
TEST_F(LiveChanges, LargeCutoffStepGlidesAndHostRampsPassAsTheyAre)
{
    constexpr int32_t kChangeBlock = 40;
    const size_t at = size_t(kChangeBlock) * kBlock;
    float rampStep = 0.0f;
    for (const Path path : {Path::HostRamp, Path::Editor, Path::HostPoint}) {
        SCOPED_TRACE(static_cast<int>(path));
        dsp->resetPlayState();
        sinePatch(true, 0.35);
        bool glided = false;
        const std::vector<float> out =
            render("cutoff_jump_" + std::to_string(static_cast<int>(path)), 0.4, [&](int32_t b) {
                if (b == kChangeBlock)
                    send(path, "VoiceFilter", VellFilter::kParamFreq, 0.6, 0.35);
                if (b == kChangeBlock + 1)
                    glided = !dsp->paramGlides().empty();
            });
        const float step = largestStep(out, at - kBlock, at + 4800);
        std::printf("largest step at the change %.5f, steady %.5f\n", step,
                    largestStep(out, out.size() - 4800, out.size()));
        EXPECT_EQ(glided, path != Path::HostRamp);
        if (path == Path::HostRamp)
            rampStep = step;
        else
            EXPECT_LE(step, rampStep);
    }
}

// A filter type automated mid-note. Offline the new models are built at once, so the block after
// the change plays the new type, with the controller's polls or without; in realtime the
// processor's worker builds them, no poll needed. Until then the old type plays on, and the two
// fade over: no sample steps further than 1.5 times the steady signal's largest step.
TEST_F(LiveChanges, FilterTypeChangeMidNoteFadesOverWithoutAPoll)
{
    struct Case
    {
        const char* name;
        int32 mode;
        bool polls;
    };
    constexpr int32_t kChangeBlock = 40;
    constexpr int32_t kChangeOffset = 100;
    const ParamID typeId = makeParamID("VoiceFilter", 0, VellFilter::kParamType);
    for (const Case& c : {Case{"type_offline", kOffline, false}, Case{"type_offline_polled", kOffline, true},
                          Case{"type_realtime", kRealtime, false}}) {
        SCOPED_TRACE(c.name);
        start(c.mode);
        dsp->resetPlayState();
        sinePatch(true, 0.55);
        int32_t landed = -1;
        const std::vector<float> out = render(c.name, 0.5, [&](int32_t b) {
            if (c.polls) {
                EXPECT_EQ(dsp->notify(TestMessage("PollForMessages").get()), kResultOk);
            }
            if (b == kChangeBlock) {
                // The host's value stands until the change: a step, not a ramp through the types.
                int32 slot = 0;
                IParamValueQueue* queue = block->inputChanges().addParameterData(typeId, slot);
                queue->addPoint(0, kLowPass24 / 106.0, slot);
                queue->addPoint(kChangeOffset - 1, kLowPass24 / 106.0, slot);
                queue->addPoint(kChangeOffset, kHighPass12 / 106.0, slot);
            }
            if (b <= kChangeBlock || landed >= 0)
                return;
            if (c.mode == kRealtime && b > kChangeBlock + 1)
                std::this_thread::sleep_for(std::chrono::microseconds(5333));  // a block's time
            const VellFilter* filter = playingFilter();
            ASSERT_NE(filter, nullptr);
            if (filter->currentType() == kHighPass12)
                landed = b;
            else
                EXPECT_EQ(filter->currentType(), kLowPass24);
        });
        std::printf("%s: the new type from block %d\n", c.name, landed);
        ASSERT_GT(landed, kChangeBlock);
        if (c.mode == kOffline) {
            EXPECT_EQ(landed, kChangeBlock + 1);
        } else
            EXPECT_LE(landed, kChangeBlock + 20);
        const size_t at = size_t(kChangeBlock) * kBlock + kChangeOffset;
        const float before = largestStep(out, at - 4800, at);
        const float after = largestStep(out, out.size() - 4800, out.size());
        const float change = largestStep(out, at, out.size() - 4800);
        std::printf("%s: largest step %.5f (steady %.5f before, %.5f after)\n", c.name, change, before,
                    after);
        EXPECT_LE(change, 1.5f * std::max(before, after));
    }
}

}  // namespace
