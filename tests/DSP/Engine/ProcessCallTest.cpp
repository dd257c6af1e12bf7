// The process call on the processor: blocks of the test host's process data, the output stage,
// automation, deferred events, MIDI output, busy blocks and the Global parameter rules.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivstwrapper.h"
#include "source/Core/Prefs.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

Event noteEvent(uint16_t type, int32_t offset, int16_t pitch, uint16_t flags = 0, int32_t noteId = -1,
                int16_t channel = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.sampleOffset = offset;
    e.flags = flags;
    if (type == Event::kNoteOnEvent)
        e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
    else
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    return e;
}

ParamID globalId(int32_t index)
{
    return makeParamID("Global", 0, index);
}

// A set-up, active processor with the test host's process data for its buses.
class ProcessCall : public ::testing::Test
{
protected:
    // `context` stands in for the test host's own when given.
    void start(bool isEffect, std::vector<int32> inputs, std::vector<int32> outputs, int32 maxBlock = 512,
               FUnknown* context = nullptr)
    {
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(isEffect));
        ASSERT_EQ(dsp->initialize(context ? context : host->unknown()), kResultOk);
        if (isEffect && !inputs.empty() && inputs[0] == 1) {
            SpeakerArrangement mono = SpeakerArr::kMono;
            SpeakerArrangement monoOut = SpeakerArr::kMono;
            ASSERT_EQ(dsp->setBusArrangements(&mono, 1, &monoOut, 1), kResultOk);
        }
        // The host may still hand over a longer block than it set up.
        ProcessSetup setup{kRealtime, kSample32, std::min<int32>(maxBlock, 16384), 48000.0};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block = std::make_unique<HostProcessData>(inputs, outputs, maxBlock);
    }

    void TearDown() override
    {
        if (!dsp)
            return;
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }

    // One block; the host's input of the block is used up by it.
    tresult run(int32 n)
    {
        block->beginBlock(n);
        const tresult result = dsp->process(block->data());
        block->inputEvents().clear();
        block->inputChanges().clearQueue();
        return result;
    }

    void addEvent(Event e) { block->inputEvents().addEvent(e); }
    void addPoint(ParamID id, int32 offset, double value)
    {
        int32 index = 0;
        IParamValueQueue* queue = block->inputChanges().addParameterData(id, index);
        ASSERT_NE(queue, nullptr);
        queue->addPoint(offset, value, index);
    }
    void setMidiOutMode(int32_t mode) { dsp->setParamNormalized(NorvaDSP::kParamMidiOut, mode / 2.0, 0); }

    std::vector<Event> outputEvents()
    {
        std::vector<Event> out;
        EventList& list = block->outputEvents();
        for (int32 i = 0; i < list.getEventCount(); ++i) {
            Event e;
            list.getEvent(i, e);
            out.push_back(e);
        }
        return out;
    }

    IPtr<vst3::hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    std::unique_ptr<HostProcessData> block;
};

}  // namespace

TEST(OutputStage, GainLimitClipHoldAndSilence)
{
    struct Case
    {
        float gain;
        float in;
        float out;
        bool sounding;
        bool clips;
    };
    for (const Case& c : {Case{1.0f, 2.0f, 2.0f, true, true}, Case{1.0f, 5.0f, 4.0f, true, true},
                          Case{2.0f, -3.0f, -4.0f, true, true}, Case{1.0f, 1.0f, 1.0f, true, false},
                          Case{1.0f, 1e-10f, 1e-10f, false, false}, Case{1.0f, -2e-10f, -2e-10f, true, false},
                          Case{0.5f, 0.0f, 0.0f, false, false}, Case{1.0f, NAN, 0.0f, false, false},
                          Case{1.0f, INFINITY, 0.0f, false, false}, Case{2.0f, 3e38f, 0.0f, false, false}}) {
        SCOPED_TRACE(c.in);
        OutputStage stage;
        stage.setGain(c.gain);
        float left = c.in;
        float right = 0.0f;
        float* channels[2] = {&left, &right};
        std::array<float, 2> meters{};
        EXPECT_EQ(stage.processSample(channels, 2, 0, meters.data()), c.sounding);
        EXPECT_FLOAT_EQ(left, c.out);
        EXPECT_FLOAT_EQ(meters[0], std::fabs(c.out));
        EXPECT_EQ(stage.clipping(), c.clips);
    }

    // The indicator stays lit for three seconds of samples after the last overshoot.
    OutputStage stage;
    stage.setSampleRate(100.0f);
    float sample = 2.0f;
    float* channel = &sample;
    stage.processSample(&channel, 1, 0, nullptr);
    for (int32_t i = 0; i < 298; ++i) {
        sample = 0.5f;
        stage.processSample(&channel, 1, 0, nullptr);
    }
    EXPECT_TRUE(stage.clipping());
    stage.processSample(&channel, 1, 0, nullptr);
    EXPECT_FALSE(stage.clipping());

    // The gain glides towards its target and snaps when close.
    stage.setSampleRate(44100.0f);
    stage.setGain(1.0f);
    stage.setTargetGain(0.0f);
    stage.processSample(&channel, 1, 0, nullptr);
    EXPECT_FLOAT_EQ(stage.gain(), 1.0f - 0.00019999f);
    stage.setGain(1.0f);
    stage.setTargetGain(0.995f);
    stage.processSample(&channel, 1, 0, nullptr);
    EXPECT_EQ(stage.gain(), 0.995f);
}

// The gain glide ("Main Vol") takes the same time at every rate: the 10-90 % time of a step from
// silence to a loud gain (below the limit) is 44.1 kHz's at 48 and 96 kHz too.
TEST(OutputStage, GlideTakesTheSameTimeAtEveryRate)
{
    std::vector<double> seconds;
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        OutputStage stage;
        stage.setSampleRate(rate);
        stage.setGain(0.0f);
        const float full = OutputStage::gainForLevel(0.9);
        stage.setTargetGain(full);
        int64_t n10 = -1, n90 = -1;
        for (int64_t n = 0; n90 < 0 && n < 10 * int64_t(rate); ++n) {
            float one = 1.0f;
            float* channel = &one;
            stage.processSample(&channel, 1, 0, nullptr);
            if (n10 < 0 && one >= 0.1f * full)
                n10 = n;
            if (one >= 0.9f * full)
                n90 = n;
        }
        ASSERT_GT(n90, n10);
        seconds.push_back(double(n90 - n10) / rate);
        std::printf("%.0f Hz: 10-90 %% in %.2f ms\n", rate, 1000.0 * seconds.back());
    }
    EXPECT_NEAR(seconds[0], 0.2491, 0.001);
    EXPECT_NEAR(seconds[1], seconds[0], 0.0005);
    EXPECT_NEAR(seconds[2], seconds[0], 0.0005);
}

// A run of samples finished at once leaves the samples, the peaks, the gain, the clip indicator
// and its hold where the same samples taken one at a time leave them.
TEST(OutputStage, RunMatchesSampleAfterSample)
{
    struct Case
    {
        const char* name;
        float gain;
        float target;
        float rate;        // the clip hold is three seconds of it
        float amplitude;   // of a sine in every channel
        int32_t channels;  // 0 to 2
        int32_t from;
        int32_t to;
        int32_t spikeAt;  // a special value at this sample of the last channel (-1 none)
        float spike;
        int32_t heldBefore;  // samples of clip hold left from an earlier overshoot
    };
    const Case cases[] = {
        {"quiet, odd length", 1.0f, 1.0f, 48000.0f, 5e-11f, 2, 3, 16, -1, 0.0f, 0},
        {"steady, loud", 1.0f, 1.0f, 48000.0f, 3.0f, 2, 0, 32, -1, 0.0f, 0},
        {"glide across chunks", 1.0f, 0.0f, 48000.0f, 2.5f, 2, 5, 200, -1, 0.0f, 0},
        {"glide snaps mid-run", 1.0f, 0.995f, 48000.0f, 1.2f, 2, 0, 37, -1, 0.0f, 0},
        {"glide without channels", 0.2f, 1.0f, 48000.0f, 1.0f, 0, 0, 70, -1, 0.0f, 4},
        {"hold expires inside the run", 1.0f, 1.0f, 1.0f, 0.5f, 1, 0, 23, 9, 3.0f, 0},
        {"hold outlasts the run", 1.0f, 1.0f, 100.0f, 0.5f, 2, 0, 21, 19, -2.0f, 0},
        {"overshoot in the last sample", 1.0f, 1.0f, 48000.0f, 0.5f, 2, 0, 21, 20, 1.5f, 0},
        {"earlier hold ends inside", 1.0f, 1.0f, 48000.0f, 0.5f, 2, 0, 12, -1, 0.0f, 7},
        {"earlier hold ends on the last sample", 1.0f, 1.0f, 48000.0f, 0.5f, 1, 0, 12, -1, 0.0f, 12},
        {"NaN", 1.0f, 1.0f, 48000.0f, 0.5f, 2, 0, 9, 2, NAN, 0},
        {"infinity while gliding", 0.5f, 2.0f, 48000.0f, 1.0f, 2, 0, 9, 5, -INFINITY, 0},
        {"product overflows", 2.0f, 2.0f, 48000.0f, 0.1f, 2, 0, 8, 4, 3e38f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::array<float, 256>, 2> one{};
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t s = 0; s < 256; ++s)
                one[static_cast<size_t>(ch)][static_cast<size_t>(s)] =
                    c.amplitude * std::sin(0.37f * static_cast<float>(s) + static_cast<float>(ch));
        if (c.spikeAt >= 0 && c.channels > 0)
            one[static_cast<size_t>(c.channels - 1)][static_cast<size_t>(c.spikeAt)] = c.spike;
        auto run = one;

        OutputStage single;
        OutputStage batch;
        for (OutputStage* stage : {&single, &batch}) {
            stage->setSampleRate(c.rate);
            if (c.heldBefore > 0) {  // an overshoot, then samples until heldBefore are left
                stage->setSampleRate((static_cast<float>(c.heldBefore) + 1.5f) / 3.0f);
                float over = 2.0f;
                float* channel = &over;
                stage->processSample(&channel, 1, 0, nullptr);
                stage->setSampleRate(c.rate);
            }
            stage->setGain(c.gain);
            stage->setTargetGain(c.target);
        }
        ASSERT_EQ(single.holdCounter(), batch.holdCounter());

        float* singleChannels[2] = {one[0].data(), one[1].data()};
        float* batchChannels[2] = {run[0].data(), run[1].data()};
        std::array<float, 2> singleMeters{0.25f, 0.0f};
        std::array<float, 2> batchMeters = singleMeters;
        bool singleSounding = false;
        for (int32_t s = c.from; s < c.to; ++s)
            singleSounding |= single.processSample(singleChannels, c.channels, s, singleMeters.data());
        const bool batchSounding =
            batch.processRun(batchChannels, c.channels, c.from, c.to, batch.targetGain(), batchMeters.data());

        EXPECT_EQ(batchSounding, singleSounding);
        EXPECT_EQ(std::memcmp(one.data(), run.data(), sizeof one), 0);
        EXPECT_EQ(batchMeters, singleMeters);
        EXPECT_EQ(batch.gain(), single.gain());
        EXPECT_EQ(batch.holdCounter(), single.holdCounter());
        EXPECT_EQ(batch.clipping(), single.clipping());
    }
}

TEST_F(ProcessCall, SilentBlockSetsEverySilenceBit)
{
    start(false, {}, {2});
    block->beginBlock(64);
    block->output(0, 0)[3] = 1.0f;  // the processor owns the outputs
    block->data().outputs[0].silenceFlags = 0;
    ASSERT_EQ(dsp->process(block->data()), kResultOk);
    EXPECT_EQ(block->data().outputs[0].silenceFlags, 3u);
    EXPECT_EQ(block->output(0, 0)[3], 0.0f);
}

TEST_F(ProcessCall, EffectBlockAboveTheMaximumIsRefused)
{
    start(true, {2}, {2}, 20000);
    struct Case
    {
        int32 samples;
        tresult result;
    };
    for (const Case& c : {Case{20000, kOutOfMemory}, Case{16385, kOutOfMemory}, Case{16384, kResultOk}}) {
        SCOPED_TRACE(c.samples);
        block->beginBlock(c.samples);
        std::fill_n(block->output(0, 0), c.samples, 1.0f);
        std::fill_n(block->output(0, 1), c.samples, 1.0f);
        const uint32_t control = _mm_getcsr();
        _mm_setcsr(0x3F80);  // rounding down, every exception masked
        const tresult result = dsp->process(block->data());
        const uint32_t after = _mm_getcsr();
        _mm_setcsr(control);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(after, 0x3F80u);
        for (int32 ch = 0; ch < 2; ++ch) {
            const float* out = block->output(0, ch);
            EXPECT_TRUE(std::all_of(out, out + c.samples, [](float x) { return x == 0.0f; }));
        }
    }
}

TEST_F(ProcessCall, BypassedEffectCopiesItsInput)
{
    for (const int32 channels : {1, 2}) {
        SCOPED_TRACE(channels);
        start(true, {channels}, {channels});
        dsp->setParamNormalized(NorvaDSP::kParamBypass, 1.0, 0);
        for (int32 ch = 0; ch < channels; ++ch)
            for (int32 s = 0; s < 64; ++s)
                block->input(0, ch)[s] = 0.01f * static_cast<float>(s + 1) * (ch == 0 ? 1.0f : -1.0f);
        ASSERT_EQ(run(64), kResultOk);
        for (int32 ch = 0; ch < channels; ++ch)
            for (int32 s = 0; s < 64; ++s)
                ASSERT_EQ(block->output(0, ch)[s], block->input(0, ch)[s]) << ch << "/" << s;
        EXPECT_EQ(block->data().outputs[0].silenceFlags, 0u);
        TearDown();
    }
}

// Hosts that process in place hand the same buffers as input and output, on the main bus and on
// any further bus they pass. The effect's audio comes through at the main gain of its default
// volume (+1.37 dB), or unchanged when bypassed. A lone mono output takes the engine's left and
// right summed (the mono input feeds both); with a further bus its first channel takes the right.
TEST_F(ProcessCall, EffectPassesAudioWhenTheHostProcessesInPlace)
{
    constexpr int32 kBlock = 256;
    constexpr int32 kBlocks = 200;
    constexpr float kDefaultGain = 1.170759f;
    struct Case
    {
        int32 channels;
        bool aux;
        bool bypass;
        float gain;
    };
    for (const Case& c :
         {Case{1, false, false, 2.0f * kDefaultGain}, Case{2, false, false, kDefaultGain},
          Case{1, true, false, kDefaultGain}, Case{2, true, false, kDefaultGain}, Case{1, false, true, 1.0f},
          Case{2, false, true, 1.0f}, Case{1, true, true, 1.0f}, Case{2, true, true, 1.0f}}) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.aux ? " aux" : "") + (c.bypass ? " bypassed" : ""));
        std::vector<int32> buses{c.channels};
        if (c.aux)
            buses.push_back(2);
        start(true, buses, buses, kBlock);
        dsp->setParamNormalized(NorvaDSP::kParamBypass, c.bypass ? 1.0 : 0.0, 0);
        // The outputs are the input's own buses and channels.
        std::vector<AudioBusBuffers> inPlace(block->data().inputs, block->data().inputs + buses.size());
        double inputPower = 0.0;
        double outputPower = 0.0;
        for (int32 b = 0; b < kBlocks; ++b) {
            block->beginBlock(kBlock);
            ProcessData data = block->data();
            data.outputs = inPlace.data();
            std::vector<std::vector<float>> sent;
            for (size_t bus = 0; bus < buses.size(); ++bus)
                for (int32 ch = 0; ch < buses[bus]; ++ch) {
                    float* x = block->input(static_cast<int32>(bus), ch);
                    for (int32 s = 0; s < kBlock; ++s)
                        x[s] = 0.25f * std::sin(0.0576f * static_cast<float>(b * kBlock + s) + 1.3f * ch +
                                                0.4f * static_cast<float>(bus));
                    sent.emplace_back(x, x + kBlock);
                }
            ASSERT_EQ(dsp->process(data), kResultOk);
            for (int32 ch = 0; ch < c.channels; ++ch) {
                const float* y = block->input(0, ch);
                if (c.bypass) {
                    ASSERT_TRUE(std::equal(y, y + kBlock, sent[static_cast<size_t>(ch)].begin()))
                        << b << "/" << ch;
                    continue;
                }
                if (b < kBlocks / 2)
                    continue;  // the gain's glide from 1 to its target
                for (int32 s = 0; s < kBlock; ++s) {
                    inputPower += double(sent[static_cast<size_t>(ch)][static_cast<size_t>(s)]) *
                                  sent[static_cast<size_t>(ch)][static_cast<size_t>(s)];
                    outputPower += double(y[s]) * y[s];
                }
            }
            EXPECT_EQ(inPlace[0].silenceFlags, 0u) << b;
        }
        if (!c.bypass) {
            ASSERT_GT(inputPower, 0.0);
            EXPECT_NEAR(std::sqrt(outputPower / inputPower), c.gain, 0.002);
        }
        TearDown();
    }
}

// A block without buses or host objects runs; a malformed one is refused and crashes nothing.
TEST_F(ProcessCall, EmptyBlocksPassAndMalformedOnesAreRefused)
{
    start(false, {}, {2});
    EXPECT_EQ(run(0), kResultOk);
    std::vector<Sample32*> noChannels(2, nullptr);
    struct Case
    {
        void (*fault)(ProcessData&, Sample32**);
        tresult result;
    };
    const std::vector<Case> cases{
        {[](ProcessData& d, Sample32**) { d.outputs = nullptr; }, kInvalidArgument},
        {[](ProcessData& d, Sample32**) { d.numOutputs = 0; }, kResultOk},
        {[](ProcessData& d, Sample32**) { d.outputs[0].channelBuffers32 = nullptr; }, kInvalidArgument},
        {[](ProcessData& d, Sample32** none) { d.outputs[0].channelBuffers32 = none; }, kInvalidArgument},
        {[](ProcessData& d, Sample32**) { d.outputs[0].numChannels = -3; }, kInvalidArgument},
        {[](ProcessData& d, Sample32**) {
             d.inputEvents = nullptr;
             d.inputParameterChanges = nullptr;
             d.processContext = nullptr;
             d.outputEvents = nullptr;
             d.outputParameterChanges = nullptr;
         },
         kResultOk},
        {[](ProcessData& d, Sample32**) { d.numSamples = -5; }, kInvalidArgument},
        // 64-bit samples were declined at set-up.
        {[](ProcessData& d, Sample32**) { d.symbolicSampleSize = kSample64; }, kInvalidArgument},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        block->beginBlock(16);
        ProcessData data = block->data();
        AudioBusBuffers bus = data.outputs[0];
        data.outputs = &bus;
        cases[i].fault(data, noChannels.data());
        EXPECT_EQ(dsp->process(data), cases[i].result);
    }
}

TEST_F(ProcessCall, AutomationReachesTheModules)
{
    start(false, {}, {2});
    struct Case
    {
        int32 samples;
        std::vector<std::pair<int32, double>> points;
        double after;
    };
    for (const Case& c : {Case{0, {{0, 0.2}, {5, 0.7}}, 0.7}, Case{64, {{10, 0.25}, {40, 0.5}}, 0.5},
                          Case{64, {{0, 0.9}, {100, 0.1}}, 0.1}, Case{32, {{3, std::nan("")}, {4, 0.4}}, 0.4},
                          Case{32, {{0, 7.0}}, 1.0}}) {
        SCOPED_TRACE(c.after);
        for (const auto& [offset, value] : c.points)
            addPoint(globalId(NorvaDSP::kParamMasterVolume), offset, value);
        ASSERT_EQ(run(c.samples), kResultOk);
        EXPECT_DOUBLE_EQ(dsp->param(NorvaDSP::kParamMasterVolume).normalized, c.after);
        EXPECT_FLOAT_EQ(dsp->mainGainTarget(), static_cast<float>(4.683035706775936 * c.after * c.after));
    }
}

TEST_F(ProcessCall, DeferredEventsMoveToTheNextBlock)
{
    start(false, {}, {2});
    setMidiOutMode(2);
    dsp->addPendingEvent(noteEvent(Event::kNoteOnEvent, 10, 60, 0xC000));
    dsp->addPendingEvent(noteEvent(Event::kNoteOnEvent, 10, 61, 0x8000));  // not deferred: dropped
    ASSERT_EQ(run(8), kResultOk);
    EXPECT_TRUE(outputEvents().empty());
    ASSERT_EQ(run(8), kResultOk);
    const std::vector<Event> out = outputEvents();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].noteOn.pitch, 60);
    EXPECT_EQ(out[0].sampleOffset, 2);
    EXPECT_EQ(out[0].flags, 0);
    ASSERT_EQ(run(8), kResultOk);
    EXPECT_TRUE(outputEvents().empty());
}

TEST_F(ProcessCall, MidiOutputOnlyInSynthModeForFlaggedEvents)
{
    start(false, {}, {2});
    struct Case
    {
        int32_t mode;
        uint16_t flags;
        size_t sent;
    };
    for (const Case& c :
         {Case{0, 0x8000, 0}, Case{1, 0x8000, 0}, Case{2, 0x8000, 2}, Case{2, 0, 0}, Case{2, 0x4000, 0}}) {
        SCOPED_TRACE(c.mode * 100000 + c.flags);
        setMidiOutMode(c.mode);
        addEvent(noteEvent(Event::kNoteOnEvent, 3, 60, c.flags));
        addEvent(noteEvent(Event::kNoteOffEvent, 9, 60, c.flags));
        ASSERT_EQ(run(16), kResultOk);
        const std::vector<Event> out = outputEvents();
        ASSERT_EQ(out.size(), c.sent);
        if (c.sent == 2) {
            EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
            EXPECT_EQ(out[0].sampleOffset, 3);
            EXPECT_EQ(out[1].type, Event::kNoteOffEvent);
            EXPECT_EQ(out[1].sampleOffset, 9);
        }
    }
}

TEST_F(ProcessCall, HostEventsAreFilteredAndPaired)
{
    start(false, {}, {2});
    setMidiOutMode(2);
    addEvent(noteEvent(Event::kNoteOnEvent, 4, 60, 0x8000, 7));
    addEvent(noteEvent(Event::kNoteOffEvent, 4, 60, 0x8000, 7));  // same offset: never sounds
    addEvent(noteEvent(Event::kNoteOnEvent, 5, 62, 0x8000, -1, 1));
    addEvent(noteEvent(Event::kNoteOffEvent, 5, 62, 0x8000, -1, 2));  // other channel: no pair
    addEvent(noteEvent(Event::kNoteOnEvent, -3, 64, 0x8000));         // read at offset 0
    Event unknown = noteEvent(Event::kNoteOnEvent, 6, 65, 0x8000);
    unknown.type = Event::kChordEvent;
    addEvent(unknown);
    ASSERT_EQ(run(16), kResultOk);
    // The note-off of another channel ends no note at the output, so it is not sent.
    const std::vector<Event> out = outputEvents();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].noteOn.pitch, 64);
    EXPECT_EQ(out[0].sampleOffset, 0);
    EXPECT_EQ(out[1].noteOn.pitch, 62);
    EXPECT_FALSE(dsp->midiChain().soundingNotes().contains({0, 60, 7}));
}

TEST_F(ProcessCall, BusyBlocksKeepTheirInputForTheNextBlock)
{
    start(false, {}, {2});
    setMidiOutMode(2);
    dsp->processMessagesLocked();  // the message thread holds the engine
    addEvent(noteEvent(Event::kNoteOnEvent, 5, 60, 0x8000));
    addEvent(noteEvent(Event::kNoteOffEvent, 7, 60, 0x8000));
    addPoint(globalId(NorvaDSP::kParamMasterVolume), 3, 0.3);
    addPoint(516000000u, 2, 1.0);  // the modulation wheel
    ASSERT_EQ(run(16), kResultOk);
    EXPECT_TRUE(outputEvents().empty());
    EXPECT_EQ(block->data().outputs[0].silenceFlags, 3u);
    EXPECT_NE(dsp->param(NorvaDSP::kParamMasterVolume).normalized, 0.3);
    dsp->releaseMessageLock();

    ASSERT_EQ(run(16), kResultOk);
    const std::vector<Event> out = outputEvents();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(out[1].type, Event::kNoteOffEvent);
    EXPECT_EQ(out[0].sampleOffset, 0);
    EXPECT_EQ(out[1].sampleOffset, 0);
    EXPECT_DOUBLE_EQ(dsp->param(NorvaDSP::kParamMasterVolume).normalized, 0.3);
    EXPECT_TRUE(dsp->midiChain().soundingNotes().empty());
}

TEST_F(ProcessCall, FloodOfNoteOnsLosesNoNoteOff)
{
    start(false, {}, {2});
    constexpr int32 kFlood = 100000;
    auto flood = IPtr<EventList>::adopt(new EventList(kFlood));
    block->data().inputEvents = flood.get();
    for (int32 i = 0; i < kFlood; ++i) {
        Event e = noteEvent(Event::kNoteOnEvent, 0, static_cast<int16_t>(i % 128), 0, i,
                            static_cast<int16_t>(i % 16));
        flood->addEvent(e);
    }
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(dsp->midiChain().soundingNotes().size(), static_cast<size_t>(NorvaDSP::kMaxHostEvents));
    EXPECT_EQ(dsp->droppedEventCount(), static_cast<uint64_t>(kFlood - NorvaDSP::kMaxHostEvents));
    dsp->prepareAudioThreadStorage();  // the message thread's upkeep between blocks

    // New notes take the block's room first; every note-off still gets through.
    flood->clear();
    for (int32 i = 0; i < 20; ++i) {
        Event e = noteEvent(Event::kNoteOnEvent, 2, 1, 0, kFlood + i);
        flood->addEvent(e);
    }
    for (int32 i = 0; i < NorvaDSP::kMaxHostEvents; ++i) {
        Event e = noteEvent(Event::kNoteOffEvent, 1, static_cast<int16_t>(i % 128), 0, i,
                            static_cast<int16_t>(i % 16));
        flood->addEvent(e);
    }
    ASSERT_EQ(run(64), kResultOk);
    EXPECT_EQ(dsp->midiChain().soundingNotes().size(), 20u);
}

TEST_F(ProcessCall, GlobalParameterRules)
{
    start(false, {}, {2});
    struct Gain
    {
        int32_t index;
        double value;
        float expected;
    };
    for (const Gain& c :
         {Gain{NorvaDSP::kParamMasterVolume, 0.5, 1.170759f},
          Gain{NorvaDSP::kParamMasterVolume, 1.0, 4.683036f}, Gain{NorvaDSP::kParamFXBus1Vol, 0.5, 1.0f},
          Gain{NorvaDSP::kParamFXBus2Vol, 1.0, 4.0f}}) {
        dsp->setParamNormalized(c.index, c.value, 0);
        const float gain = c.index == NorvaDSP::kParamMasterVolume
                               ? dsp->mainGainTarget()
                               : dsp->busGainTarget(c.index - NorvaDSP::kParamFXBus1Vol);
        EXPECT_NEAR(gain, c.expected, 1e-6f) << c.index << " at " << c.value;
    }
    for (const auto& [n, index] : std::vector<std::pair<double, int32_t>>{{1.0, 0}, {0.0, 255}, {0.5, 127}}) {
        dsp->setParamNormalized(NorvaDSP::kParamPortamentoCurve, n, 0);
        EXPECT_EQ(dsp->portamentoCurve(), index) << n;
    }
    const ModuleParam& oversampling = dsp->param(NorvaDSP::kParamOversampling);
    dsp->setParamNormalized(NorvaDSP::kParamOversampling, plainToNormalized(2.0, oversampling.spec), 1);
    EXPECT_EQ(dsp->oversamplingFactor(), 4);

    // While a state is read, bypass changes are ignored entirely.
    dsp->setGlobalLoading(true);
    EXPECT_FALSE(dsp->setParamNormalized(NorvaDSP::kParamBypass, 1.0, 0));
    EXPECT_EQ(dsp->param(NorvaDSP::kParamBypass).normalized, 0.0);
    dsp->setGlobalLoading(false);
}

TEST_F(ProcessCall, NoteLatchQueuesOneNoteWhenNothingSounds)
{
    start(false, {}, {2});
    for (const bool sounding : {false, true}) {
        SCOPED_TRACE(sounding);
        dsp->setParamNormalized(NorvaDSP::kParamNoteLatch, 0.0, 0);
        dsp->eventPool().pendingEvents.clear();
        dsp->voice(0).active = sounding;
        dsp->setParamNormalized(NorvaDSP::kParamNoteLatch, 1.0, 0);
        EventRefList& pending = dsp->eventPool().pendingEvents;
        ASSERT_EQ(pending.size(), sounding ? 0u : 1u);
        if (sounding)
            continue;
        const Event& e = pending[0]->event;
        EXPECT_EQ(e.type, Event::kNoteOnEvent);
        EXPECT_EQ(e.flags, 0x4000);
        EXPECT_EQ(e.sampleOffset, 0);
        EXPECT_EQ(e.noteOn.pitch, 36);
        EXPECT_EQ(e.noteOn.noteId, -1);
        EXPECT_FLOAT_EQ(e.noteOn.velocity, 0.9448819f);
    }
    dsp->voice(0).active = false;
}

TEST_F(ProcessCall, SwitchingMidiOutputOffEndsTheNotesOnAtTheOutput)
{
    start(false, {}, {2});
    setMidiOutMode(2);
    addEvent(noteEvent(Event::kNoteOnEvent, 0, 60, 0x8000, 3, 1));
    addEvent(noteEvent(Event::kNoteOnEvent, 1, 67, 0x8000, 4, 1));
    ASSERT_EQ(run(16), kResultOk);
    ASSERT_EQ(outputEvents().size(), 2u);
    addPoint(globalId(NorvaDSP::kParamMidiOut), 5, 0.0);
    ASSERT_EQ(run(16), kResultOk);
    const std::vector<Event> out = outputEvents();
    ASSERT_EQ(out.size(), 2u);
    // The notes went out with the output's own ids 0 and 1; their note-offs carry them.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i].type, Event::kNoteOffEvent);
        EXPECT_EQ(out[i].noteOff.channel, 1);
        EXPECT_EQ(out[i].noteOff.noteId, static_cast<int32_t>(i));
    }
    EXPECT_EQ(dsp->param(NorvaDSP::kParamMidiOut).plain, 0.0);
}

// MIDI Out switched on by the host inside a block: the chain's notes from that point on go out,
// note-on and note-off, in that very block.
TEST_F(ProcessCall, MidiOutputSwitchedOnMidBlockSendsTheNextNote)
{
    start(false, {}, {2});
    for (const int32 offset : {0, 2}) {
        SCOPED_TRACE(offset);
        setMidiOutMode(0);
        ASSERT_EQ(run(16), kResultOk);
        addPoint(globalId(NorvaDSP::kParamMidiOut), offset, 1.0);
        addEvent(noteEvent(Event::kNoteOnEvent, 3, 60, 0x8000));
        addEvent(noteEvent(Event::kNoteOffEvent, 9, 60, 0x8000));
        ASSERT_EQ(run(16), kResultOk);
        const std::vector<Event> out = outputEvents();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
        EXPECT_EQ(out[0].sampleOffset, 3);
        EXPECT_EQ(out[1].type, Event::kNoteOffEvent);
        EXPECT_EQ(out[1].sampleOffset, 9);
    }
}

// The block's end puts the host's record of every learned parameter back in play and, for a
// controller that moved, starts it from the parameter's value. That work is skipped while neither
// happened; a block of host automation beside a controller without a usable value still ends with
// the record back in play.
TEST_F(ProcessCall, LearnedParameterRecordsAreBackInPlayAfterEachBlock)
{
    start(false, {}, {2});
    const ParamID macro = makeParamID("Macro", 0, 0);
    const ParamID controller74 = 500000000u + 74u;
    dsp->assignMidiLearn(macro, 74, false);
    HostParamEntry* entry = dsp->hostParams().find(macro);
    ASSERT_NE(entry, nullptr);
    struct Case
    {
        const char* name;
        double controller;  // NaN: a point the conversion skips; negative: no point
        double host;        // negative: no automation
        double after;       // the parameter and its record after the block
    };
    for (const Case& c :
         {Case{"host beside a moving controller", 1.0, 0.25, 1.0}, Case{"quiet", -1.0, -1.0, 1.0},
          Case{"host beside a controller without a usable value", std::nan(""), 0.25, 0.25},
          Case{"quiet again", -1.0, -1.0, 0.25}, Case{"controller alone", 0.0, -1.0, 0.0}}) {
        SCOPED_TRACE(c.name);
        if (!(c.controller < 0.0))
            addPoint(controller74, 3, c.controller);
        if (c.host >= 0.0)
            addPoint(macro, 0, c.host);
        ASSERT_EQ(run(32), kResultOk);
        EXPECT_DOUBLE_EQ(dsp->findModule("Macro", 0)->param(0).normalized, c.after);
        EXPECT_DOUBLE_EQ(entry->value, c.after);
        EXPECT_DOUBLE_EQ(entry->target, c.after);
        EXPECT_EQ(entry->active, 1);
    }
}

TEST_F(ProcessCall, ControllerParametersEnterTheChainAtTheirOffsets)
{
    start(false, {}, {2});
    // Offsets beyond the block wait in the chain's first processor, rebased by the block.
    addPoint(516000001u, 600, 0.5);
    addPoint(516000001u, 700, 1.0);
    addPoint(516000001u, 800, 0.0);
    addPoint(500000000u + 2u * 1000000u + 74u, 650, 0.5);
    ASSERT_EQ(run(512), kResultOk);
    const MidiProcessor& first = *dsp->midiChain().processor(0);
    ASSERT_EQ(first.laterCount(), 4u);
    struct Expected
    {
        int32_t offset;
        int32_t controller;
        int32_t channel;
        int32_t low;
        int32_t high;
    };
    const std::vector<Expected> expected{
        {88, 129, 0, 0, 64}, {138, 74, 2, 64, 0}, {188, 129, 0, 127, 127}, {288, 129, 0, 0, 0}};
    std::vector<Expected> got;
    for (size_t i = 0; i < 4; ++i) {
        const Event& e = *first.laterEvent(i);
        EXPECT_EQ(e.type, kControllerChangeEvent);
        got.push_back({e.sampleOffset, e.midiCCOut.controlNumber, e.midiCCOut.channel, e.midiCCOut.value,
                       e.midiCCOut.value2});
    }
    std::sort(got.begin(), got.end(), [](const Expected& a, const Expected& b) {
        return std::tie(a.offset, a.controller) < std::tie(b.offset, b.controller);
    });
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].offset, expected[i].offset);
        EXPECT_EQ(got[i].controller, expected[i].controller);
        EXPECT_EQ(got[i].channel, expected[i].channel);
        EXPECT_EQ(got[i].low, expected[i].low);
        EXPECT_EQ(got[i].high, expected[i].high);
    }
}

namespace {

// The test host as seen through the other format's wrapper: it answers that wrapper's marker
// interface and hands every other question to the host.
struct WrappedHostContext : FUnknown
{
    FUnknown* inner;
    explicit WrappedHostContext(FUnknown* host) : inner(host) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (IVst3ToAAXWrapper::iid.equals(iid)) {
            *obj = this;
            return kResultOk;
        }
        return inner->queryInterface(iid, obj);
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

}  // namespace

// An effect whose host stopped calling it for over a second while playing restarts its own note
// on the next all-notes-off, once.
TEST_F(ProcessCall, StalledEffectRestartsItsNoteOnAllNotesOff)
{
    auto hostApp =
        IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Wrapped Host"));
    WrappedHostContext context(hostApp->unknown());
    start(true, {2}, {2}, 512, &context);
    ProcessContext transport{};
    transport.state = ProcessContext::kTempoValid | ProcessContext::kPlaying;
    transport.tempo = 120.0;
    transport.sampleRate = 48000.0;
    block->data().processContext = &transport;
    ASSERT_EQ(run(64), kResultOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const ParamID allNotesOff = NorvaDSP::kFirstControllerParamId + 123u;
    for (const size_t sounding : {1u, 0u}) {
        SCOPED_TRACE(sounding);
        addPoint(allNotesOff, 0, 0.0);
        ASSERT_EQ(run(64), kResultOk);
        ASSERT_EQ(dsp->activeVoices().size(), sounding);
        if (sounding) {
            EXPECT_EQ(dsp->activeVoices()[0].voice->note.note, 36);
        }
    }
    block->data().processContext = nullptr;
    // The wrapped context lives in this scope: the processor lets go of it here.
    TearDown();
    dsp = IPtr<NorvaDSP>();
}

// All notes off, from each of its triggers in the block that also automates envelope 1's release,
// while a stepped cutoff move glides: afterwards the release is at its target, no smoother or glide
// runs on, and a held sustain pedal is still down (a transport stop lifts it on its own), so a note
// played next is held by it.
TEST_F(ProcessCall, AllNotesOffJumpsSmoothersAndKeepsThePedal)
{
    constexpr int32_t kEnvRelease = 4;
    const ParamID pedal = NorvaDSP::kFirstControllerParamId + 64u;
    struct Case
    {
        const char* name;
        ParamID id;  // the trigger's parameter, or 0 for a transport stop
        double value;
        bool pedalStays;
    };
    const Case cases[] = {
        {"CC 123", NorvaDSP::kFirstControllerParamId + 123u, 0.0, true},
        {"Mono on", globalId(NorvaDSP::kParamMonoToggle), 1.0, true},
        {"Poly Count", globalId(NorvaDSP::kParamPolyCount), 0.25, true},
        {"transport stop", 0, 0.0, false},
    };
    Prefs::instance().setBool(Prefs::Bool::ClearFxOnStop, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false, {}, {2}, 512);
        ProcessContext& transport = block->context();
        transport.state = ProcessContext::kTempoValid | ProcessContext::kPlaying;
        transport.tempo = 120.0;
        block->data().processContext = &transport;
        addEvent(noteEvent(Event::kNoteOnEvent, 0, 60));
        addPoint(pedal, 0, 1.0);
        // A stop comes at the start of its block: the release's glide starts in the block before.
        const ParamID release = makeParamID("Env", 0, kEnvRelease);
        if (c.id == 0)
            addPoint(release, 200, 0.9);
        // A stepped cutoff move: its glide is still running when all notes off comes.
        addPoint(makeParamID("VoiceFilter", 0, VellFilter::kParamFreq), 0, 0.3);
        ASSERT_EQ(run(256), kResultOk);
        ASSERT_TRUE(dsp->sustain());
        ASSERT_FALSE(dsp->paramGlides().empty());

        if (c.id != 0) {
            addPoint(release, 0, 0.9);
            addPoint(c.id, 100, c.value);
        } else {
            ASSERT_EQ(dsp->smoothingListSize(0), 1u);
            transport.state = ProcessContext::kTempoValid;
        }
        ASSERT_EQ(run(256), kResultOk);
        const ModuleParam& value = dsp->envelope(0).param(kEnvRelease);
        EXPECT_DOUBLE_EQ(value.normalized, 0.9);
        EXPECT_DOUBLE_EQ(value.notified, 0.9);
        EXPECT_EQ(dsp->smoothingListSize(0) + dsp->smoothingListSize(1), 0u);
        EXPECT_TRUE(dsp->paramGlides().empty());
        EXPECT_EQ(dsp->activeVoices().size(), 0);
        EXPECT_EQ(dsp->sustain(), c.pedalStays);

        addEvent(noteEvent(Event::kNoteOnEvent, 0, 64));
        addEvent(noteEvent(Event::kNoteOffEvent, 10, 64));
        ASSERT_EQ(run(256), kResultOk);
        ASSERT_EQ(dsp->activeVoices().size(), 1);
        EXPECT_EQ(dsp->activeVoices()[0].voice->isReleased(), !c.pedalStays);
        block->data().processContext = nullptr;
        TearDown();
        dsp = IPtr<NorvaDSP>();
    }
}

// Clip lanes 130..140 drive the macros, the transpose and the quantizer's key and scale; the host
// hears of the automatable ones at the next block. Other lanes change nothing.
TEST_F(ProcessCall, ClipLanesReachTheirParameters)
{
    start(false, {}, {2});
    struct Case
    {
        int32_t lane;
        const char* type;
        int32_t instance;
        int32_t index;
        double value;
        bool toHost;
    };
    const Case cases[] = {
        {130, "Macro", 0, 0, 0.25, true},
        {137, "Macro", 7, 0, 0.75, true},
        {138, "Global", 0, NorvaDSP::kParamTranspose, 0.75, true},
        {139, "PitchQuantizer", 0, PitchQuantizer::kParamKey, 5.0 / 12.0, false},
        {140, "PitchQuantizer", 0, PitchQuantizer::kParamScale, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lane);
        dsp->applyClipAutomation(c.lane, c.value);
        EXPECT_NEAR(dsp->findModule(c.type, c.instance)->param(c.index).normalized, c.value, 1e-9);
    }
    EXPECT_EQ(dsp->pitchQuantizer().transpose, 12);
    ASSERT_EQ(run(64), kResultOk);
    std::vector<ParamID> reported;
    ParameterChanges& out = block->outputChanges();
    for (int32 i = 0; i < out.getParameterCount(); ++i)
        reported.push_back(out.getParameterData(i)->getParameterId());
    for (const Case& c : cases) {
        if (c.toHost) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), makeParamID(c.type, c.instance, c.index)),
                      reported.end())
                << c.lane;
        }
    }

    const double before = dsp->findModule("Macro", 0)->param(0).normalized;
    for (const int32_t lane : {0, 129, 141})
        dsp->applyClipAutomation(lane, 0.9);
    EXPECT_EQ(dsp->findModule("Macro", 0)->param(0).normalized, before);
}

// An edited velocity curve reaches the voices with the next block: a note starting before that
// block takes the curve the audio thread holds, not the editor's newer copy.
TEST_F(ProcessCall, NotesStartWithTheVelocityCurveTheLastBlockTookUp)
{
    start(false, {}, {2});
    ASSERT_EQ(run(32), kResultOk);
    ScalarCurve flat;
    flat.fromJson({{"xVals", {0.0, 1.0}}, {"yVals", {0.75, 0.75}}, {"numPoints", 1}});  // 0.25 everywhere
    const auto bytes = flat.toBytes();
    auto message = IPtr<HostMessage>::adopt(new HostMessage);
    message->setMessageID("ScalarCurve");
    message->getAttributes()->setInt("CurveID", 0);
    message->getAttributes()->setBinary("CurveData", bytes.data(), static_cast<uint32>(bytes.size()));
    ASSERT_EQ(dsp->notify(message.get()), kResultOk);

    const auto velocityOfNewest = [this] {
        const ActiveVoiceList& voices = dsp->activeVoices();
        return dsp->modMatrix().sourceValue(voices[voices.size() - 1].slot, kSourceVelocity);
    };
    dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, 0, 60));  // velocity 0.8: key 102 of 127
    EXPECT_NEAR(velocityOfNewest(), 102.0 / 127.0, 1e-6);
    ASSERT_EQ(run(32), kResultOk);
    dsp->handleNoteEvent(noteEvent(Event::kNoteOnEvent, 0, 64));
    EXPECT_NEAR(velocityOfNewest(), 32.0 / 127.0, 1e-6);
}
