// Each oscillator kind at its defaults, as a sound designer first meets it: a test sound made
// here (a full-level sine whose loop was made seamless in a sample editor, its sampler chunk
// naming the last frame inside the loop, with noise after the loop) is loaded and played through
// the process call at 48 kHz, written to wave files and measured: pitch at five keys, level,
// clicks, and a held note still sounding after 20 seconds.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "tests/support/SamplerLoopChunk.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr double kKindRate = 48000.0;
constexpr int32 kKindBlock = 480;
constexpr double kFileRate = 44100.0;
constexpr double kToneHz = 441.0;  // recorded at 44.1 kHz; plays at that pitch on middle C
constexpr int32_t kLoopFirst = 4400, kLoopLast = 8799;  // 44 whole cycles, the last frame inclusive
constexpr int32_t kFileFrames = 13230;                  // noise from kLoopLast + 1 to here
constexpr int32_t kScanKeyTrack = 15;                   // "Scan Key Track"

// The level, pitch and click measures of a render, from `from` seconds to `to`.
struct Measure
{
    double hz = 0.0;
    double rmsDb = -400.0;
    double clickDb = -400.0;  // the largest fourth difference against the tone's peak
};

Measure measure(const std::vector<float>& left, const std::vector<float>& right, double from, double to)
{
    Measure m;
    const auto begin = int64_t(from * kKindRate);
    const auto end = std::min(int64_t(to * kKindRate), int64_t(left.size()));
    m.hz = testsupport::zeroCrossingFrequency(left, right, begin, end, kKindRate);
    double sum = 0.0, click = 0.0;
    float peak = 0.0f;
    for (auto t = size_t(begin); t < size_t(end); ++t) {
        sum += double(left[t]) * left[t];
        peak = std::max(peak, std::fabs(left[t]));
        // The fourth difference: a high-pass that leaves an 882 Hz tone 75 dB down and keeps steps.
        const double d =
            double(left[t]) - 4.0 * left[t - 1] + 6.0 * left[t - 2] - 4.0 * left[t - 3] + left[t - 4];
        click = std::max(click, std::fabs(d));
    }
    m.rmsDb = 10.0 * std::log10(sum / double(end - begin) + 1e-30);
    m.clickDb = 20.0 * std::log10(click / (double(peak) + 1e-30) + 1e-12);
    return m;
}

class OscillatorKindRenders : public StereoRenderFixture
{
protected:
    OscillatorKindRenders() : StereoRenderFixture(kKindRate, kKindBlock, "norva_osc_kinds_") {}

    // The test sound: a full-level sine, its seamless loop in a sampler chunk, noise after it.
    std::string loopedSine()
    {
        std::vector<float> s(kFileFrames);
        std::mt19937 random(147);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (size_t t = 0; t < s.size(); ++t)
            s[t] = t <= size_t(kLoopLast) ? float(std::sin(2.0 * M_PI * kToneHz * double(t) / kFileRate))
                                          : noise(random);
        const std::string file = dir + "/looped_sine.wav";
        const float* channels[] = {s.data()};
        EXPECT_EQ(mus_write(file, int(kFileRate), 1, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(s.size()), nullptr, nullptr, 0),
                  0);
        testsupport::appendSamplerLoop(file, kLoopFirst, kLoopLast);
        return file;
    }

    // A fresh slot A of `type` with the test sound: a multisample slot gets an instrument of one
    // region on middle C that plays the file's loop; the other kinds take the file with its loop.
    void loadKind(int32_t type, bool scanKeyTrack)
    {
        OscState& a = dsp->oscillator(0);
        a.fromJson(nlohmann::json{{"Oscillator0", {{"plainParams", "default"}}}});
        a.setParamNormalized(OscState::kParamEnable, 1.0, 1);
        a.setParamNormalized(OscState::kParamType,
                             plainToNormalized(double(type), a.param(OscState::kParamType).spec), 1);
        if (scanKeyTrack)
            a.setParamNormalized(kScanKeyTrack, 1.0, 1);
        const std::string file = loopedSine();
        if (type == kOsc_WT)
            return;  // its default table
        if (type == kOsc_MultiSample) {
            std::ofstream(dir + "/looped_sine.sfz")
                << "<region> sample=looped_sine.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start="
                << kLoopFirst << " loop_end=" << kLoopLast << "\n";
            ASSERT_TRUE(a.loadSample(type, dir + "/looped_sine.sfz", false, false, nullptr));
            a.multiSample()->waitForLoading();
            return;
        }
        ASSERT_TRUE(a.loadSample(type, file, false, false, nullptr, true));
    }

    // A note of full velocity from silence for `seconds`, into left and right.
    void playNote(int16_t note, double seconds, std::vector<float>& left, std::vector<float>& right)
    {
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();
        left.clear();
        right.clear();
        for (int32 done = 0; done < int32(seconds * kKindRate); done += kKindBlock) {
            block->beginBlock(kKindBlock);
            block->inputEvents().clear();
            if (done == 0) {
                Event on = notetest::noteOn(note, 1.0f);
                block->inputEvents().addEvent(on);
            }
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kKindBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kKindBlock);
        }
        dsp->setProcessing(false);
        dsp->setActive(false);
    }
};

// One row per oscillator kind at its defaults.
struct KindRow
{
    const char* name;
    int32_t type;
    double rootHz;      // the pitch of middle C
    double gainDb;      // its gain over the sample kind's where the kind's design gives one; NAN: none
    double levelDb;     // how far its level may stray across the keys
    double clickDb;     // the largest click allowed against the tone; NAN: its own table's corners
    bool scanKeyTrack;  // "Scan Key Track" on: the grains stay in step with each other at every key
};

// A multisample region plays a full-velocity note at 4 x its volume with an equal-power pan:
// +9.03 dB over a sample slot. The wavetable plays its own default table, not the file. A
// granular slot chosen in the editor scans with the key (its grains stay in step at every key),
// so its row plays with "Scan Key Track" on. The spectral kind resynthesises the file at the
// sample kind's level: its frames add no gain of their own.
const KindRow kKindRows[] = {
    {"sample", kOsc_Sample, kToneHz, 0.0, 1.0, -60.0, false},
    {"multisample", kOsc_MultiSample, kToneHz, 9.03, 1.0, -60.0, false},
    {"granular", kOsc_Granular, kToneHz, NAN, 3.0, -60.0, true},
    {"wavetable", kOsc_WT, 261.6255653, NAN, 1.0, NAN, false},
    {"spectral", kOsc_Spectral, kToneHz, 0.0, 1.0, -60.0, false},
};

// At five keys each kind plays the test sound in tune (within a cent), at one level across the
// keys, and at the sample kind's level where its design adds no gain of its own; its loop wraps
// without a click though noise follows the loop in the file.
TEST_F(OscillatorKindRenders, EachKindPlaysInTuneAtOneLevelWithoutClicks)
{
    double sampleLevel = NAN;
    for (const KindRow& k : kKindRows) {
        SCOPED_TRACE(k.name);
        loadKind(k.type, k.scanKeyTrack);
        double firstLevel = NAN;
        for (const int16_t note : {48, 55, 60, 65, 72}) {
            std::vector<float> left, right;
            playNote(note, 1.0, left, right);
            writeWave(std::string(k.name) + "_" + std::to_string(note), left, right);
            const Measure m = measure(left, right, 0.3, 1.0);
            const Measure start = measure(left, right, 0.05, 1.0);
            const double cents = 1200.0 * std::log2(m.hz / (k.rootHz * std::exp2((note - 60) / 12.0)));
            std::printf("%s note %d: %+.3f cents, RMS %.2f dB, click %.1f dB\n", k.name, note, cents, m.rmsDb,
                        start.clickDb);
            EXPECT_NEAR(cents, 0.0, 1.0) << note;
            if (!std::isnan(k.clickDb)) {
                EXPECT_LT(start.clickDb, k.clickDb) << note;
            }
            if (std::isnan(firstLevel))
                firstLevel = m.rmsDb;
            EXPECT_NEAR(m.rmsDb, firstLevel, k.levelDb) << note;
            if (note == 60 && k.type == kOsc_Sample)
                sampleLevel = m.rmsDb;
            if (note == 60 && !std::isnan(k.gainDb)) {
                EXPECT_NEAR(m.rmsDb, sampleLevel + k.gainDb, 1.0);
            }
        }
    }
}

// A held note of each kind still sounds after 20 seconds, at the level it started with.
TEST_F(OscillatorKindRenders, HeldNotesStillSoundAfterTwentySeconds)
{
    for (const KindRow& k : kKindRows) {
        SCOPED_TRACE(k.name);
        loadKind(k.type, k.scanKeyTrack);
        std::vector<float> left, right;
        playNote(60, 20.5, left, right);
        const Measure early = measure(left, right, 0.3, 1.3);
        const Measure late = measure(left, right, 19.5, 20.5);
        std::printf("%s held: RMS %.2f dB, after 20 s %.2f dB\n", k.name, early.rmsDb, late.rmsDb);
        EXPECT_NEAR(late.rmsDb, early.rmsDb, 3.0);
    }
}

// "Switch to Single Sample" keeps the slot's level: the sample it makes carries the gain the
// region played it with.
TEST_F(OscillatorKindRenders, SwitchToSingleSampleKeepsTheLevel)
{
    loadKind(kOsc_MultiSample, false);
    std::vector<float> left, right;
    // Before the loop: the converted sample plays without the region's loop.
    playNote(60, 0.1, left, right);
    const Measure before = measure(left, right, 0.02, 0.09);
    TestMessage convert("ConvertOscType");
    convert.integer("OscID", 0).integer("OscType", kOsc_Sample).integer("LoadType", 0);
    dsp->notify(convert.get());
    ASSERT_EQ(dsp->oscillator(0).slotKind(), kOsc_Sample);
    playNote(60, 0.1, left, right);
    const Measure after = measure(left, right, 0.02, 0.09);
    std::printf("multisample %.2f dB, as a single sample %.2f dB\n", before.rmsDb, after.rmsDb);
    EXPECT_NEAR(after.rmsDb, before.rmsDb, 1.0);
}

}  // namespace
