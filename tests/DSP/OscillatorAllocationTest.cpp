// The wavetable oscillator at 16 unison voices over every warp family, with frame, unison and
// warp changes, note starts and a moving fine pitch, and a lone steady voice reading ahead: what
// runs per sample and per block stays off the heap and takes no lock.
#include "AllocationCounter.h"
#include "Oscillators/GranularOscFixture.h"
#include "Oscillators/MultiSampleOscFixture.h"
#include "Oscillators/SampleOscFixture.h"
#include "Oscillators/WTOscFixture.h"

#include "source/DSP/Oscillators/SfzRegionPlayer.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(OscillatorAllocation, WavetableOscillatorRendersEveryWarpFamilyWithoutHeapCalls)
{
    WTOscFixture a(2), b(2);
    for (WTOscFixture* f : {&a, &b}) {
        f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(3), WTOscFixture::sine(9)});
        f->setUnison(16);
        f->start(220.0);
        // Both oscillators render a few samples before counting begins, so the work of a first
        // render stays out of the measured region.
        f->render(4);
    }
    // Slot A reads slot B for the cross-modulating modes; B's voices read and mix side by side,
    // on each path in turn, and hand their records over when A asks.
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    // Constant non-zero signals, so that modes reading the sub, noise or filter slots have
    // something to modulate with.
    a.sources[VoiceSourceSlots::kSub].L[0] = 0.3f;
    a.sources[VoiceSourceSlots::kNoise].L[0] = -0.2f;
    a.sources[VoiceSourceSlots::kFilter1].L[0] = 0.1f;
    const int families[] = {warp::kNoWarp,   warp::kSync,    warp::kBendPos,   warp::kRemap_3,
                            warp::kQuantize, warp::kEvenOdd, warp::kFilterHPF, warp::kDistLinFold,
                            warp::kSelfPD,   warp::kFM_OSC,  warp::kPD_SUB,    warp::kFMX_NOISE,
                            warp::kAM_FILT1, warp::kRM_OSC,  warp::kPWM};
    std::vector<float> left, right;
    left.reserve(64);
    right.reserve(64);
    float l[2], r[2];
    EXPECT_REALTIME_SAFE([&] {
        int round = 0;
        for (int mode : families) {
            a.setWarp(0, mode, 0.4, 0.3);
            // Even rounds force the baseline path and odd rounds take the detected one, so both
            // run on a machine that offers more than the baseline.
            b.osc->setCpuPath(round % 2 == 0 ? CpuPath::Baseline : detectedCpuPath());
            // The second warp runs three entries ahead and wraps: round 0 pairs kNoWarp with
            // kRemap_3, round 12 pairs kAM_FILT1 with kNoWarp. The 15 is the length of families
            // and must change with it.
            a.setWarp(1, families[(round + 3) % 15], 0.6, 0.7);
            a.table[WTOscState::kParamTablePos] = (round % 3) * 0.5;
            // The value was written directly into the array, so its bit in changedMask has to be
            // set by hand to announce the change. The 1 is widened to 64 bits first because
            // shifting a plain int fails for indices past 31.
            a.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
            a.table[WTOscState::kParamXfadeMode] = round % 2;
            a.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamXfadeMode;
            if (round % 4 == 0)
                a.osc->startNote(0.3f, 1.0f, 60 + round, round % 8 == 0);
            if (round % 5 == 0) {
                // Happens in rounds 0, 5 and 10, giving 1, 16 and 1 voices, so the count both
                // shrinks and grows while the note is playing.
                a.module.param(OscState::kParamUnison).plain = round % 2 == 0 ? 1.0 : 16.0;
                a.slotParams.changedMask |= uint64_t(1) << OscState::kParamUnison;
            }
            for (int i = 0; i < 64; ++i) {
                // A fine pitch moving at every sample: B's lanes and A's voices retune.
                for (WTOscFixture* f : {&a, &b}) {
                    // The sample count runs on across rounds (64 * round + i), so the sine has no
                    // jump at a round boundary and the fine pitch moves smoothly between 0.3 and
                    // 0.7.
                    f->slot[OscState::kParamFine] = 0.5 + 0.2 * std::sin(0.1 * (64 * round + i));
                    f->slotParams.changedMask |= uint64_t(1) << OscState::kParamFine;
                }
                // B renders before A, so the oscillator A is linked to has already reached this
                // sample. The contents of l and r are not checked here; what counts is that
                // nothing allocates or locks.
                b.osc->render(b.context, {l, r}, b.sources);
                a.osc->render(a.context, {l, r}, a.sources);
                a.osc->applyLevelPan(2, 1.0f, l, r);
            }
            a.osc->refresh(60, 0.5f, WTOsc::kRefreshNewPhases | WTOsc::kRefreshLegatoPhase);
            a.osc->storeUnisonPhases(true);
            ++round;
        }
    });
}

TEST(OscillatorAllocation, SampleOscillatorPlaysLoopsWarpsAndSwapsWithoutHeapCalls)
{
    SampleOscFixture a(2), b(2);
    std::vector<float> left = SampleOscFixture::sine(441.0, 44100.0, 30000);
    std::vector<float> right = SampleOscFixture::sine(660.0, 44100.0, 30000);
    ASSERT_TRUE(a.load(left, 44100.0, &right));
    ASSERT_TRUE(b.load(left, 48000.0));
    b.setUnison(16);
    b.start(5.0);
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    a.sources[VoiceSourceSlots::kSub].L[0] = 0.3f;
    a.sources[VoiceSourceSlots::kNoise].L[0] = -0.2f;
    // Sample-list modes: none, filters, distortions, FM, PD, self PD, AM and RM.
    const int families[] = {0, 1, 2, 5, 16, 17, 24, 30, 36, 41, 42, 50};
    float l[2], r[2];
    // The round number starts at 0 in each call, so a shorter second run repeats the first
    // settings of the longer one.
    const auto play = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            a.setWarp(0, families[round % 12], 0.4, 0.3);
            // Twelve modes with an offset of five, so the two warps differ in each round: round 0
            // pairs modes 0 and 17, round 7 pairs 30 and 0.
            a.setWarp(1, families[(round + 5) % 12], 0.6, 0.7);
            // Five values of the first argument against three of the last repeat after 15 rounds,
            // so the run of 24 meets all 15 pairs.
            a.setLoop(round % 5, 0.2, 0.6, (round % 3) * 0.3);
            a.set(SampleOsc::kParamLoopEndsAtRelease, round % 2);
            a.set(SampleOsc::kParamReverse, (round / 2) % 2);
            if (round % 4 == 0)
                a.start(double(round % 7));
            // Two rounds after the start, so a note is held for 512 samples and then rendered for
            // another 512 after its release, before the next start.
            if (round % 4 == 2)
                a.osc->release();
            if (round % 5 == 0)
                a.setUnison(round % 2 == 0 ? 1 : 16);
            for (int i = 0; i < 256; ++i) {
                b.osc->render(b.context, {l, r}, b.sources);
                a.osc->render(a.context, {l, r}, a.sources);
                a.osc->applyLevelPan(2, 1.0f, l, r);
            }
        }
    };
    EXPECT_REALTIME_SAFE([&] { play(24); });
    // A sample swapped in mid-note: the next render starts the note on it.
    ASSERT_TRUE(a.load(right, 96000.0));
    // Loading stays outside the measured region; what is measured is the oscillator letting go of
    // the old sample and taking up the new one.
    EXPECT_REALTIME_SAFE([&] { play(6); });
    // Shows that the swap really took place during the measured run, and that the old sample was
    // not simply played on.
    EXPECT_EQ(a.osc->playedSample(), a.module.currentSample());
}

// 256 grains at 16 unison with warps and looping grains, note starts with jump start, pattern,
// "Max Grains", density and length changes, note-offs and a sample swapped in mid-note.
TEST(OscillatorAllocation, GranularOscillatorPlaysGrainsWarpsAndLoopsWithoutHeapCalls)
{
    using G = GranularOscState;
    GranularOscFixture a(2), b(2);
    std::vector<float> left = GranularOscFixture::sine(441.0, 44100.0, 30000);
    std::vector<float> right = GranularOscFixture::sine(660.0, 44100.0, 30000);
    ASSERT_TRUE(a.load(left, 44100.0, &right));
    ASSERT_TRUE(b.load(left, 48000.0));
    b.start(5.0);
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    a.sources[VoiceSourceSlots::kSub].L[0] = 0.3f;
    a.sources[VoiceSourceSlots::kNoise].L[0] = -0.2f;
    // Walks the parameters by index, so it relies on the random amounts standing next to each
    // other in the enum, from kParamRandomOffset to kParamRandomWarp2.
    for (int32_t k = G::kParamRandomOffset; k <= G::kParamRandomWarp2; ++k)
        a.setGrain(k, 0.5);
    a.setGrain(G::kParamLoopGrains, 1.0);
    // Grain limit and density are at their maximum, and 16 unison voices follow, so that the grain
    // pool can fill up; the check on most further down depends on it.
    a.setGrain(G::kParamMaxNumGrains, 1.0);
    a.setGrain(G::kParamDensity, 1.0);
    a.setUnison(16);
    // Sample-list modes: none, filters, distortions, FM, PD, self PD, AM and RM.
    const int families[] = {0, 1, 2, 5, 16, 17, 24, 30, 36, 41, 42, 50};
    float l[2], r[2];
    int most = 0;
    const auto play = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            a.setWarp(0, families[round % 12], 0.4, 0.3);
            a.setWarp(1, families[(round + 5) % 12], 0.6, 0.7);
            // Aims at the middle of each fifth of the range (0.1, 0.3, 0.5, 0.7, 0.9), so rounding
            // cannot tip the choice into a neighbouring mode.
            a.set(GranularOsc::kParamLoopMode, (round % 5 + 0.5) / 5.0);
            a.set(OscState::kParamLoopStart, 0.2);
            a.set(OscState::kParamLoopEnd, 0.6);
            a.set(GranularOsc::kParamLoopCrossfade, (round % 3) * 0.3);
            a.set(GranularOsc::kParamLoopEndsAtRelease, round % 2);
            a.setGrain(G::kParamUnisonTrigPattern, (round % 4) / 3.0);
            a.setGrain(G::kParamWindowShape, (round % 10) / 9.0);
            a.setGrain(G::kParamGrainLength, round % 3 == 0 ? 0.6 : 0.4);
            a.setGrain(G::kParamDensityMode, (round % 3 + 0.5) / 3.0);
            // Comes up in rounds 5 and 11, with 5/11 and then 11/11, so the limit drops in mid-run
            // and returns to its maximum. The first five rounds keep the full limit.
            if (round % 6 == 5)
                a.setGrain(G::kParamMaxNumGrains, (round % 12) / 11.0);
            if (round % 4 == 0)
                a.start(double(round % 7));
            if (round % 4 == 2)
                a.osc->release();
            if (round % 5 == 0)
                a.setUnison(round % 2 == 0 ? 4 : 16);
            for (int i = 0; i < 128; ++i) {
                b.osc->render(b.context, {l, r}, b.sources);
                a.osc->render(a.context, {l, r}, a.sources);
                a.osc->applyLevelPan(2, 1.0f, l, r);
                // Sampled after each render because the number of busy grains rises and falls; a
                // reading at the end could miss the peak.
                most = std::max(most, a.osc->busyGrains());
            }
        }
    };
    EXPECT_REALTIME_SAFE([&] { play(12); });
    // The whole pool was in use at some moment, so the absence of heap calls also holds for a full
    // load of grains.
    EXPECT_EQ(most, GranularOsc::kNumGrains);
    // A sample swapped in mid-note: the next render starts the note on it.
    ASSERT_TRUE(a.load(right, 96000.0));
    EXPECT_REALTIME_SAFE([&] { play(3); });
    EXPECT_EQ(a.osc->playedSample(), a.module.currentSample());
}

TEST(OscillatorAllocation, MultisampleOscillatorStartsReleasesChokesAndHandsOverWithoutHeapCalls)
{
    using MS = MultiSampleOscState;
    MultiSampleOscFixture f(2);
    f.writeSample("a.wav", MultiSampleOscFixture::sine(441.0, 20000));
    f.writeSample("b.wav", MultiSampleOscFixture::sine(330.0, 20000));
    // The regions cover both loop modes, a release trigger and a round robin on key 64. Its two
    // regions are in group 2, which cuts off the first region through off_by=2, and hirand=0.7
    // leaves some turns of the second one silent.
    const std::string text = "<region> sample=a.wav loop_mode=loop_continuous loop_start=1000 loop_end=9000 "
                             "loop_type=alternate group=1 off_by=2\n"
                             "<region> sample=b.wav loop_mode=loop_sustain loop_start=500 loop_end=7000\n"
                             "<region> sample=a.wav trigger=release\n"
                             "<group> seq_length=2\n"
                             "<region> sample=a.wav key=64 group=2 seq_position=1\n"
                             "<region> sample=b.wav key=64 group=2 seq_position=2 lorand=0 hirand=0.7\n";
    ASSERT_TRUE(f.load(text));
    f.setModule(MS::kParamRandomPhase, 0.5);
    // Sample-list modes: none, filters, distortions, FM, PD, self PD, AM and RM.
    const int families[] = {0, 1, 2, 5, 16, 17, 24, 30, 36, 41, 42, 50};
    const auto play = [&](int rounds) {
        for (int round = 0; round < rounds; ++round) {
            f.setModule(MS::kParamWarp, 0.4);
            // The menu takes a normalized value, so the mode is placed in the middle of one of 54
            // equal steps: mode 5 becomes 5.5 / 54, about 0.102.
            f.setModule(MS::kParamWarpMenu, (families[round % 12] + 0.5) / 54.0);
            f.setModule(MS::kParamWarp2, 0.6);
            f.setModule(MS::kParamWarpMenu2, (families[(round + 5) % 12] + 0.5) / 54.0);
            f.setModule(MS::kParamWarpVar, 0.1 * (round % 10));
            f.setModule(MS::kParamEnvOverride, round % 3 == 0 ? 1.0 : 0.0);
            if (round % 4 == 0)
                f.start(60 + round % 5);
            if (round % 4 == 1)
                f.start(62, 0.5f, MultiSampleOsc::kStartLegato);
            if (round % 4 == 2) {
                // The second voice takes over first and the source releases its zones afterwards,
                // so the handover still finds them as they were playing.
                f.osc(1).startFromGlideSource(67, 0, f.osc());
                f.osc().releaseZonesForNote();
            }
            if (round % 4 == 3) {
                f.start(64, 1.0f, 0, 1);
                f.osc().chokeGroup(64, 1.0f);
            }
            if (round % 5 == 0)
                f.setUnison(round % 2 == 0 ? 1 : 16);
            float l[2], r[2];
            for (int i = 0; i < 256; ++i) {
                // The second voice renders one sample in four, 64 of the 256, and the first voice
                // the other 192, so both have live players to advance.
                f.osc(i % 4 == 0 ? 1 : 0).render(f.context, {l, r}, f.sources);
                f.osc().applyLevelPan(2, 1.0f, l, r);
            }
        }
    };
    EXPECT_REALTIME_SAFE([&] { play(24); });
    // A new instrument handed over mid-note, then a sample replaced in place: the next renders let
    // go of the players.
    ASSERT_TRUE(f.load(text, "next.sfz"));
    // Four rounds are enough to pass once through each branch: plain start, legato start, handover
    // to the second voice, and choke.
    EXPECT_REALTIME_SAFE([&] { play(4); });
    ASSERT_TRUE(f.state().replaceSample(f.folder + "/b.wav", f.folder + "/a.wav", nullptr));
    EXPECT_REALTIME_SAFE([&] { play(4); });
}

TEST(OscillatorAllocation, SfzRegionPlayerStartsLoopsWarpsAndReleasesWithoutHeapCalls)
{
    // Filled in by hand instead of loaded from a file. The regions keep a bare pointer to it and
    // the players are given pointers to the regions, so the order of declaration keeps each alive
    // longer than its users.
    libsfz::Sample sample;
    const std::vector<float> frames = SampleOscFixture::sine(441.0, 44100.0, 20000);
    OctavePyramidBuilder builder;
    buildOctavePyramid(builder, sample.left, int(frames.size()), frames.data(), false, 1.0f);
    buildOctavePyramid(builder, sample.right, int(frames.size()), frames.data(), false, 0.5f);
    sample.channels = 2;
    sample.frames = 20000;
    sample.frames64 = 20000;
    sample.sampleRate = 44100;
    std::array<libsfz::Region, 3> regions;
    for (size_t k = 0; k < regions.size(); ++k) {
        libsfz::Region& r = regions[k];
        r.sample = &sample;
        r.loopMode = libsfz::kLoopSustain;
        r.loop_start = 2000;
        r.loop_end = 9000;
        // One region for each loop type 0, 1 and 2, otherwise alike.
        r.loopType = int32_t(k);
        r.ampeg_attack = 0.01f;
        r.ampeg_release = 0.02f;
        // Called last, once the loop and envelope fields are set, and before counting begins.
        r.prepare();
    }
    std::array<SfzRegionPlayer, 4> players;
    const SfzRegionPlayer::Envelope override{0.0f, 0.0f, 0.001f, 0.0f, 0.01f, 50.0f, 0.01f};
    float sum = 0.0f;
    EXPECT_REALTIME_SAFE([&] {
        for (int round = 0; round < 12; ++round) {
            for (size_t i = 0; i < players.size(); ++i) {
                SfzRegionPlayer& p = players[i];
                // Starts fall in rounds 0, 4 and 8, where the region index moves on by one: player
                // 0 gets regions 0, 1 and 2 in turn. The envelope override is passed in rounds 0
                // and 8 but not in 4, so both cases run.
                if (round % 4 == 0)
                    p.start(48 + round, 0.8f, &regions[(i + size_t(round)) % 3], 88200.0f, 0.1f, -0.001f,
                            round % 8 == 0 ? std::optional(override) : std::nullopt, std::nullopt, 1.0f);
                // Each player is retuned with its neighbour as the other party; the index wraps,
                // so the last player uses the first.
                if (round % 4 == 1)
                    p.retune(players[(i + 1) % players.size()], 60 + round, 1.0f);
                if (round % 4 == 2)
                    p.release();
                // The first mode runs from 3 to 14 with the round, except that round 5 sets 1
                // where the sum would give 8.
                p.setWarpModes(round % 12 == 5 ? 1 : 3 + round, 0.5f, 41, 0.2f, 0.3f, 0.4f);
                for (int t = 0; t < 512; ++t) {
                    // Even rounds take the plain path and odd rounds the modulated one, each with
                    // the matching form of the second channel.
                    sum += round % 2 == 0
                               ? p.renderPlain() + p.renderSecondChannel<false>(1.0f)
                               : p.renderSample(0.9f, 0.0, 0.001, 0.0) + p.renderSecondChannel<true>(0.9f);
                }
            }
        }
    });
    // A NaN or infinity in one sample would keep the sum from being finite ever after, so a single
    // check at the end covers all the rendered samples.
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(OscillatorAllocation, LoneSteadyVoiceReadsAheadWithoutHeapCalls)
{
    WTOscFixture f(2);
    f.setFrames({WTOscFixture::saw(), WTOscFixture::sine(3)});
    f.start(110.0);
    f.render(4);
    float l[2], r[2];
    int32_t mostHeld = 0;
    EXPECT_REALTIME_SAFE([&] {
        for (int round = 0; round < 6; ++round) {
            // Pitch and table position change at the start of a round and then hold for 200
            // samples, so the voice is steady again and can resume reading ahead after each
            // disturbance.
            f.setFrequency(110.0 + 40.0 * round);
            f.table[WTOscState::kParamTablePos] = (round % 2) * 0.9;
            f.osc->tableParams().changedMask |= uint64_t(1) << WTOscState::kParamTablePos;
            for (int i = 0; i < 200; ++i) {
                f.osc->render(f.context, {l, r}, f.sources);
                mostHeld = std::max(mostHeld, f.osc->readAheadSubSamples());
            }
        }
    });
    // Proves that samples were in fact held ahead; otherwise the test could pass without having
    // touched that path.
    EXPECT_GT(mostHeld, 0);
}

}  // namespace
