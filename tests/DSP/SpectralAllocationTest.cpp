// The spectral oscillator at 7 stereo unison voices through hops with every warp family (the
// spectral and partial warps, mask and vocoder, time-domain filters and distortions, cross
// modulation), transients, unison and sample changes and note starts; and a sounding slot switched
// to the spectral or the granular type by the editor: nothing on the audio thread touches the heap
// or takes a lock.
#include "AllocationCounter.h"
#include "Oscillators/SpectralOscFixture.h"
#include "ProcessorTestMessage.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Slot A plays a sample; the editor switches it to the spectral or the granular type while its
// note sounds. The new kind's buffers are made while the message is handled; the audio thread
// applies the change and the next notes play the new object.
TEST(SpectralAllocation, ASoundingSlotSwitchedToSpectralOrGranularByTheEditorAllocatesNothingOnTheAudioThread)
{
    for (const int32_t kind : {OscillatorHolder::kSpectralKind, OscillatorHolder::kGranularKind}) {
        SCOPED_TRACE(kind);
        testsupport::TempHome home;
        auto host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
        auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);

        const std::string file = (testsupport::scratchDir("norva_spectral_switch_") / "tone.wav").string();
        const std::vector<float> frames = SpectralOscFixture::tone({{441.0, 0.5}}, 44100.0, 44100);
        const float* channels[] = {frames.data()};
        ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(frames.size()),
                            nullptr, nullptr, 0),
                  0);
        OscState& slot = dsp->oscillator(0);
        const auto normalizedType = [&](double plain) {
            return plainToNormalized(plain, slot.param(OscState::kParamType).spec);
        };
        slot.setParamNormalized(OscState::kParamType, normalizedType(2.0), 1);
        ASSERT_TRUE(slot.loadSample(2, file, false, false, nullptr));
        dsp->setActive(true);
        dsp->setProcessing(true);

        HostProcessData block({}, {2}, 128);
        AllocationCount total;
        double power = 0.0;
        for (int b = 0; b < 120; ++b) {
            block.beginBlock(128);
            block.inputEvents().clear();
            if (b % 30 == 0) {
                Event on{};
                on.type = Event::kNoteOnEvent;
                on.noteOn = {0, int16(60 + b / 30), 0.0f, 1.0f, 0, -1};
                block.inputEvents().addEvent(on);
            }
            if (b == 10)
                dsp->notify(
                    TestMessage("PrivateParamChange")
                        .record("PrivateParamChange", privateChange("Oscillator", 0, OscState::kParamType,
                                                                    normalizedType(double(kind))))
                        .get());
            IAudioProcessor* audio = dsp.get();
            const AllocationCount calls = heapCallsOf([&] { audio->process(block.data()); });
            total.allocations += calls.allocations;
            total.frees += calls.frees;
            total.mutexLocks += calls.mutexLocks;
            if (b >= 30)
                for (int t = 0; t < 128; ++t)
                    power += double(block.output(0, 0)[t]) * block.output(0, 0)[t];
            if (b % 8 == 7)
                dsp->answerPollForMessages();
        }
        EXPECT_EQ(total.allocations, 0);
        EXPECT_EQ(total.frees, 0);
        EXPECT_EQ(total.mutexLocks, 0);
        EXPECT_EQ(slot.slotKind(), kind);
        EXPECT_GT(power, 1.0);
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
}

}  // namespace
