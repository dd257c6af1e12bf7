// The spectral oscillator at 7 stereo unison voices through hops with every warp family (the
// spectral and partial warps, mask and vocoder, time-domain filters and distortions, cross
// modulation), transients, unison and sample changes and note starts; and a sounding slot switched
// to the spectral or the granular type by the editor: nothing on the audio thread touches the heap
// or takes a lock, and the switched slot is silent until its buffers are made, then plays.
#include "AllocationCounter.h"
#include "Oscillators/SpectralOscFixture.h"
#include "ProcessorTestMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

TEST(SpectralAllocation, SevenUnisonVoicesThroughEveryWarpFamilyWithoutHeapCalls)
{
    SpectralOscFixture a, b;
    const std::vector<float> left = SpectralOscFixture::tone({{441.0, 0.4}, {1323.0, 0.1}}, 44100.0, 30000);
    const std::vector<float> right = SpectralOscFixture::tone({{660.0, 0.4}}, 44100.0, 30000);
    ASSERT_TRUE(a.load(left, 44100.0, &right));
    ASSERT_TRUE(b.load(left, 48000.0));
    b.start(3.0);
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    a.sources[VoiceSourceSlots::kSub].L[0] = 0.3f;
    a.sources[VoiceSourceSlots::kNoise].L[0] = -0.2f;
    // Partial, spectral, mask, vocoder, filter, distortion, FM, PD, self PD, AM and RM modes.
    const int families[] = {0,
                            spectral::kDetune,
                            spectral::kSmear,
                            spectral::kSpread,
                            spectral::kPeakHarmSweep,
                            spectral::kShepardNarrow,
                            spectral::kSpectralFormantShift,
                            spectral::kMask_OSC,
                            spectral::kMask_OSC + 2,
                            spectral::kVocode_OSC + 3,
                            spectral::kFilterLPF,
                            spectral::kDistTube + 4,
                            spectral::kFM_OSC,
                            spectral::kFM_OSC + 18,
                            spectral::kSelfPD,
                            spectral::kAM_OSC + 2,
                            spectral::kAM_OSC + 6};
    constexpr int kFamilies = int(std::size(families));
    float l[2], r[2];
    const auto play = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            a.setWarp(0, families[round % kFamilies], 0.4, 0.3);
            a.setWarp(1, families[(round + 5) % kFamilies], 0.6, 0.7);
            a.setSpectral(SpectralOscState::kParamTransients, round % 3 == 0 ? 1.0 : 0.0);
            a.setSpectral(SpectralOscState::kParamPhaseLock, round % 2);
            a.set(SpectralOsc::kParamLoopMode, (round % 5 + 0.5) / 5.0);
            a.set(OscState::kParamLoopStart, 0.2);
            a.set(OscState::kParamLoopEnd, 0.6);
            a.set(SpectralOsc::kParamLoopCrossfade, (round % 3) * 0.3);
            a.set(SpectralOsc::kParamReverse, (round / 2) % 2);
            if (round % 4 == 0)
                a.start(double(round % 7));
            if (round % 4 == 2)
                a.osc->release();
            if (round % 3 == 1)
                a.setUnison(round % 2 == 0 ? 3 : 7);
            for (int i = 0; i < 1030; ++i) {
                b.osc->render(b.context, {l, r}, b.sources);
                a.osc->render(a.context, {l, r}, a.sources);
            }
        }
    };
    EXPECT_REALTIME_SAFE([&] { play(kFamilies); });
    // A sample swapped in mid-note: the next render starts the note on it.
    ASSERT_TRUE(a.load(right, 96000.0));
    EXPECT_REALTIME_SAFE([&] { play(2); });
    EXPECT_EQ(a.osc->playedSample(), a.module.currentSample());
    // A glided note in another voice's object goes on from this one.
    OscVoiceParams glideParams;
    glideParams.values = a.slot.data();
    SpectralOsc glide(&a.module, &glideParams, nullptr);
    glide.spectralParams().values = a.spectral.data();
    glide.setLinks(&a.links);
    glide.setSampleRate(44100.0f);
    glide.prepareStorage();
    glide.note = 64;
    glide.setNotePitch(SpectralOscFixture::kMiddleC + 4.0, 0.0);
    EXPECT_REALTIME_SAFE([&] {
        glide.continueFrom(*a.osc, 0.3f);
        for (int i = 0; i < 1030; ++i)
            glide.render(a.context, {l, r}, a.sources);
    });
}

// Note starts of 7 stereo unison voices with transients that read the analyses made ahead, and
// one whose moved start misses them and records what it asked for.
TEST(SpectralAllocation, NoteStartsReadingAnalysesMadeAheadWithoutHeapCalls)
{
    SpectralOscFixture a(2);
    const std::vector<float> left = SpectralOscFixture::tone({{441.0, 0.4}, {1323.0, 0.1}}, 44100.0, 30000);
    ASSERT_TRUE(a.load(left, 44100.0, &left));
    a.setUnison(7);
    a.setSpectral(SpectralOscState::kParamTransients, 1.0);
    a.setWarp(0, spectral::kDetune, 0.4, 0.3);
    a.set(SpectralOsc::kParamLoopMode, 1.5 / 5.0);
    a.set(OscState::kParamLoopStart, 0.2);
    a.set(OscState::kParamLoopEnd, 0.6);
    a.start();
    a.render(100);
    SpectralPriming& ahead = *a.module.spectralPriming();
    ASSERT_TRUE(ahead.prepare(a.module.currentSample(), nullptr));
    float l[2], r[2];
    EXPECT_REALTIME_SAFE([&] {
        for (int note = 0; note < 3; ++note) {
            a.start(double(note));
            for (int i = 0; i < 1100; ++i)
                a.osc->render(a.context, {l, r}, a.sources);
        }
        a.set(OscState::kParamStart, 0.4);
        a.start();
        for (int i = 0; i < 1100; ++i)
            a.osc->render(a.context, {l, r}, a.sources);
    });
    EXPECT_TRUE(ahead.prepare(a.module.currentSample(), nullptr));
}

// A processor at 48 kHz whose slot A plays a 441 Hz tone sample as the sample type (or the type
// given), driven block by block as a host does.
struct ToneSlotProcessor
{
    explicit ToneSlotProcessor(double startType = 2.0)
    {
        host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        EXPECT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
        EXPECT_EQ(dsp->setupProcessing(setup), kResultOk);
        const std::string file = (testsupport::scratchDir("norva_spectral_switch_") / "tone.wav").string();
        const std::vector<float> frames = SpectralOscFixture::tone({{441.0, 0.5}}, 44100.0, 44100);
        const float* channels[] = {frames.data()};
        EXPECT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(frames.size()),
                            nullptr, nullptr, 0),
                  0);
        slot().setParamNormalized(OscState::kParamType, normalizedType(startType), 1);
        EXPECT_TRUE(slot().loadSample(2, file, false, false, nullptr));
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    ~ToneSlotProcessor()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
    OscState& slot() { return dsp->oscillator(0); }
    double normalizedType(double plain)
    {
        return plainToNormalized(plain, slot().param(OscState::kParamType).spec);
    }
    // The type change the editor sends.
    void switchTo(int32_t kind)
    {
        dsp->notify(TestMessage("PrivateParamChange")
                        .record("PrivateParamChange", privateChange("Oscillator", 0, OscState::kParamType,
                                                                    normalizedType(double(kind))))
                        .get());
    }
    // One block with a note-on of `note` first (none for -1); answers the audio thread's heap calls.
    AllocationCount render(int32_t note = -1)
    {
        block.beginBlock(128);
        block.inputEvents().clear();
        if (note >= 0) {
            Event on{};
            on.type = Event::kNoteOnEvent;
            on.noteOn = {0, int16(note), 0.0f, 1.0f, 0, -1};
            block.inputEvents().addEvent(on);
        }
        IAudioProcessor* audio = dsp.get();
        const AllocationCount calls = heapCallsOf([&] { audio->process(block.data()); });
        if (++blocks % 8 == 0)
            dsp->answerPollForMessages();
        return calls;
    }
    const float* left() { return block.output(0, 0); }

    testsupport::TempHome home;
    IPtr<hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    HostProcessData block{{}, {2}, 128};
    int64_t blocks = 0;
};

// Slot A plays a sample; the editor switches it to the spectral or the granular type while its
// note sounds. The new kind's buffers are made by the processor's worker while the audio thread
// goes on; the audio thread applies the change and the notes play the new object once it is ready.
TEST(SpectralAllocation, ASoundingSlotSwitchedToSpectralOrGranularByTheEditorAllocatesNothingOnTheAudioThread)
{
    for (const int32_t kind : {OscillatorHolder::kSpectralKind, OscillatorHolder::kGranularKind}) {
        SCOPED_TRACE(kind);
        ToneSlotProcessor p;
        AllocationCount total;
        double power = 0.0;
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(20));
        for (int b = 0; (b < 120 || power <= 1.0) && std::chrono::steady_clock::now() < end; ++b) {
            if (b == 10)
                p.switchTo(kind);
            const AllocationCount calls = p.render(b % 30 == 0 ? 60 + b / 30 % 12 : -1);
            total.allocations += calls.allocations;
            total.frees += calls.frees;
            total.mutexLocks += calls.mutexLocks;
            if (b >= 30)
                for (int t = 0; t < 128; ++t)
                    power += double(p.left()[t]) * p.left()[t];
        }
        EXPECT_EQ(total.allocations, 0);
        EXPECT_EQ(total.frees, 0);
        EXPECT_EQ(total.mutexLocks, 0);
        EXPECT_EQ(p.slot().slotKind(), kind);
        EXPECT_GT(power, 1.0);
    }
}

// A note played right after the switch to the spectral type is silent while the worker makes the
// buffers and then sounds, no louder than a note of a slot that was spectral from the start; a note
// played once they are made sounds as that one does, sample for sample.
TEST(SpectralAllocation, ASlotSwitchedToSpectralIsSilentUntilItsBuffersAreMadeThenPlaysAsOneMadeAtTheStart)
{
    constexpr int kNoteBlocks = 200;
    const auto peakOf = [](const std::vector<float>& v) {
        float peak = 0.0f;
        for (const float x : v)
            peak = std::max(peak, std::abs(x));
        return peak;
    };

    ToneSlotProcessor early;
    early.switchTo(OscillatorHolder::kSpectralKind);
    std::vector<float> sounding;
    bool ready = false;
    const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(20));
    for (int b = 0; sounding.size() < 128u * kNoteBlocks && std::chrono::steady_clock::now() < end; ++b) {
        early.render(b == 1 ? 60 : -1);
        const bool silent = std::all_of(early.left(), early.left() + 128, [](float x) { return x == 0.0f; });
        if (!sounding.empty() || !silent)
            sounding.insert(sounding.end(), early.left(), early.left() + 128);
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v)
            if (Voice& voice = early.dsp->voice(v); voice.active)
                ready = ready || voice.holders[0].spectral()->buffersReady();
        EXPECT_TRUE(ready || silent) << "block " << b << " sounds before the voice's buffers are made";
    }
    ASSERT_EQ(sounding.size(), 128u * kNoteBlocks) << "the note never sounded";

    // A slot spectral from the start has its buffers made by the activation.
    ToneSlotProcessor made(double(OscillatorHolder::kSpectralKind));
    ToneSlotProcessor switched;
    switched.switchTo(OscillatorHolder::kSpectralKind);
    while (!switched.dsp->oscillatorBuffersReady(0, OscillatorHolder::kSpectralKind) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(switched.dsp->oscillatorBuffersReady(0, OscillatorHolder::kSpectralKind));
    std::vector<float> reference;
    std::vector<float> played;
    for (int b = 0; b < kNoteBlocks; ++b) {
        made.render(b == 0 ? 60 : -1);
        switched.render(b == 0 ? 60 : -1);
        reference.insert(reference.end(), made.left(), made.left() + 128);
        played.insert(played.end(), switched.left(), switched.left() + 128);
    }
    ASSERT_GT(peakOf(reference), 0.05f);
    EXPECT_EQ(played, reference);
    EXPECT_LE(peakOf(sounding), 1.25f * peakOf(reference));
    EXPECT_TRUE(std::all_of(sounding.begin(), sounding.end(), [](float x) { return std::isfinite(x); }));
}

}  // namespace
