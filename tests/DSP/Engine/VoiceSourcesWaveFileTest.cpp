// The noise and sub oscillators and the voice filters through the processor's render loop,
// written to wave files and measured by sox: the sub's pitch and level, white noise's flat
// spectrum, and a voice filter's low pass on it.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/stringconvert.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "tests/support/SamplerLoopChunk.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToneAmplitude.h"
#include "tests/support/SoxStats.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr int32_t kRoutingDest = 3;

struct Patch
{
    const char* name;
    bool sub;
    bool noise;
    bool intoFilter;  // the noise into filter 1 (else straight to the main output)
    bool filter;      // filter 1 on, as a low pass
};

class VoiceSourcesWaveFile : public StereoRenderFixture
{
protected:
    VoiceSourcesWaveFile() : StereoRenderFixture(kRate, kBlock, "norva_voice_sources_") {}

    void setPlain(VellModule& module, int32_t index, double plain)
    {
        module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 1);
    }
    // Plays a note of full velocity from silence at 48 kHz for `samples` samples into left and
    // right; after every block, afterBlock(samples done before it).
    template <typename AfterBlock>
    void playNote(int note, int32 samples, std::vector<float>& left, std::vector<float>& right,
                  AfterBlock afterBlock)
    {
        setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();
        for (int32 done = 0; done < samples; done += kBlock) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            if (done == 0) {
                Event on = notetest::noteOn(int16(note), 1.0f);
                block->inputEvents().addEvent(on);
            }
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            afterBlock(done);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        }
    }
    void set(VellModule& module, int32_t index, double normalized)
    {
        module.setParamNormalized(index, normalized, 1);
    }

    // Middle C held for `seconds`; answers the file written.
    std::string render(const Patch& p, double seconds, std::vector<float>& left, std::vector<float>& right)
    {
        setPlain(*dsp, NorvaDSP::kParamOversampling, 1);  // the voices at twice the rate
        set(dsp->oscillator(0), OscState::kParamEnable, 0.0);
        OscState& sub = dsp->oscillator(OscState::kSubSlot);
        set(sub, OscState::kParamEnable, p.sub ? 1.0 : 0.0);
        set(sub, OscState::kParamPitchTrack, 0.0);  // middle C whatever the key
        set(sub, OscState::kParamVolume, 1.0);
        set(sub, OscState::kParamOctave, 0.5);  // no octave shift
        set(sub, OscState::kParamFine, 0.5);
        set(sub, OscState::kParamCoarsePit, 0.5);
        set(*sub.sub(), SubOscState::kParamShape, 0.0);
        OscState& noise = dsp->oscillator(OscState::kNoiseSlot);
        set(noise, OscState::kParamEnable, p.noise ? 1.0 : 0.0);
        set(noise, OscState::kParamVolume, 1.0);
        set(dsp->routingSlot(OscState::kNoiseSlot), kRoutingDest, p.intoFilter ? 0.0 : 1.0 / 3.0);
        set(*noise.noise(), NoiseOscState::kParamNoiseType, 0.2);  // white
        set(*noise.noise(), NoiseOscState::kParamColor, 0.5);      // unfiltered
        set(*noise.noise(), NoiseOscState::kParamInitialPhase, 1.0);
        VellFilter& filter = dsp->voiceFilter(0);
        set(filter, VellFilter::kParamEnable, p.filter ? 1.0 : 0.0);
        set(filter, VellFilter::kParamType, 7 / 106.0);  // Low Pass 24
        set(filter, VellFilter::kParamFreq, 0.45);
        set(filter, VellFilter::kParamReso, 0.0);
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();  // the last render's note stops

        const auto total = static_cast<int32>(seconds * kRate);
        left.clear();
        right.clear();
        for (int32 done = 0; done < total; done += kBlock) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            if (done == 0) {
                Event on = notetest::noteOn(60, 1.0f);
                block->inputEvents().addEvent(on);
            }
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        }
        return writeWave(p.name, left, right);
    }
};

// Untracked at octave 0, the sub plays middle C, a sine at an even pan. White noise at full
// width is 4.77 dB below it: RMS 1/sqrt 3 against 1/sqrt 2 at the same level, and the voices run
// at twice the rate, so the decimation keeps half of the noise's power. It is flat: a band four
// times as wide holds four times the power. Through voice filter 1 as a low pass, its highs
// go and its lows stay.
TEST_F(VoiceSourcesWaveFile, SubNoiseAndVoiceFilterLevelsPitchAndSpectra)
{
    std::vector<float> left, right;
    const std::string sub = render({"sub", true, false, false, false}, 1.0, left, right);
    const double hz = testsupport::zeroCrossingFrequency(left, right, 4800, int64_t(left.size()), kRate);
    EXPECT_NEAR(1200.0 * std::log2(hz / 261.6255653), 0.0, 1.0);
    const auto l = testsupport::soxStats(sub, "remix 1 trim 0.1");
    const auto r = testsupport::soxStats(sub, "remix 2 trim 0.1");
    ASSERT_EQ(l.count("RMS lev dB"), 1u);
    std::printf("sub: %.3f Hz, RMS %.2f dB, peak %.2f dB\n", hz, l.at("RMS lev dB"), l.at("Pk lev dB"));
    EXPECT_NEAR(l.at("RMS lev dB"), r.at("RMS lev dB"), 0.01);
    EXPECT_NEAR(l.at("Pk lev dB") - l.at("RMS lev dB"), 3.01, 0.1);
    EXPECT_LT(std::fabs(l.at("DC offset")), 1e-3);

    const std::string open = render({"noise", false, true, false, false}, 2.0, left, right);
    const auto whole = testsupport::soxStats(open, "remix 1 trim 0.1");
    const auto low = testsupport::soxStats(open, "remix 1 trim 0.1 sinc 1000-2000");
    const auto high = testsupport::soxStats(open, "remix 1 trim 0.1 sinc 4000-8000");
    ASSERT_EQ(low.count("RMS lev dB"), 1u);
    std::printf("noise: RMS %.2f dB, 1-2 kHz %.2f dB, 4-8 kHz %.2f dB\n", whole.at("RMS lev dB"),
                low.at("RMS lev dB"), high.at("RMS lev dB"));
    EXPECT_NEAR(whole.at("RMS lev dB") - l.at("RMS lev dB"), -4.77, 0.3);
    EXPECT_NEAR(high.at("RMS lev dB") - low.at("RMS lev dB"), 6.02, 1.0);

    const std::string through = render({"noise_filter_off", false, true, true, false}, 2.0, left, right);
    const auto lowest = testsupport::soxStats(through, "remix 1 trim 0.1 sinc 100-200");
    const auto highest = testsupport::soxStats(through, "remix 1 trim 0.1 sinc 4000-8000");
    const std::string filtered = render({"noise_lowpass", false, true, true, true}, 2.0, left, right);
    const auto fLow = testsupport::soxStats(filtered, "remix 1 trim 0.1 sinc 100-200");
    const auto fHigh = testsupport::soxStats(filtered, "remix 1 trim 0.1 sinc 4000-8000");
    ASSERT_EQ(fHigh.count("RMS lev dB"), 1u);
    std::printf("low pass: 100-200 Hz %.2f dB (open %.2f dB), 4-8 kHz %.2f dB\n", fLow.at("RMS lev dB"),
                lowest.at("RMS lev dB"), fHigh.at("RMS lev dB"));
    EXPECT_LT(fHigh.at("RMS lev dB"), highest.at("RMS lev dB") - 30.0);
    EXPECT_NEAR(fLow.at("RMS lev dB"), lowest.at("RMS lev dB"), 3.0);
}

// Slot A set to the sample type plays its sample: a 441 Hz sine recorded at 44.1 kHz sounds at
// 441 Hz on middle C (a sample without a root note plays at its speed there) and an octave up on
// the C above, at the 48 kHz engine rate.
TEST_F(VoiceSourcesWaveFile, SampleSlotPlaysItsSampleAtPitch)
{
    const std::string file = (testsupport::scratchDir("norva_voice_sources_") / "sine441.wav").string();
    std::vector<float> sine(88200);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
    const float* channels[] = {sine.data()};
    ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(sine.size()),
                        nullptr, nullptr, 0),
              0);
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 2.0);
    ASSERT_TRUE(a.loadSample(2, file, false, false, nullptr));
    set(a, 13, 0.625);  // "Scan Rate": the recorded speed at the default scan range
    for (int note : {60, 72}) {
        std::vector<float> left, right;
        playNote(note, int32(kRate), left, right, [](int32) {});
        const std::string path = writeWave(note == 60 ? "sample_c4" : "sample_c5", left, right);
        const double hz =
            testsupport::zeroCrossingFrequency(left, right, 4800, int64_t(left.size()) / 2, kRate);
        EXPECT_NEAR(1200.0 * std::log2(hz / (441.0 * std::exp2((note - 60) / 12.0))), 0.0, 1.0) << note;
        const auto stats = testsupport::soxStats(path, "remix 1 trim 0.1 0.5");
        ASSERT_EQ(stats.count("RMS lev dB"), 1u);
        EXPECT_GT(stats.at("RMS lev dB"), -40.0);
        std::printf("sample note %d: %.3f Hz, RMS %.2f dB\n", note, hz, stats.at("RMS lev dB"));
    }
}

// A fresh sample, granular or spectral slot scans its sample at the recorded speed from its
// defaults: a second of 441 Hz and a second of a fifth above it (recorded at 44.1 kHz) sound one
// after the other on middle C, where a scan standing still would keep the first or a constant.
// A stored slot that names its "Scan Rate" keeps it; one that does not takes the default.
TEST_F(VoiceSourcesWaveFile, FreshScanningSlotsPlayAtTheRecordedSpeed)
{
    const std::string file = (testsupport::scratchDir("norva_voice_sources_") / "fifths.wav").string();
    std::vector<float> tones(88200);
    for (size_t t = 0; t < tones.size(); ++t) {
        const double hz = t < 44100 ? 441.0 : 661.5;
        tones[t] = float(0.5 * std::sin(2.0 * M_PI * hz * double(t % 44100) / 44100.0));
    }
    const float* channels[] = {tones.data()};
    ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(tones.size()),
                        nullptr, nullptr, 0),
              0);
    struct Kind
    {
        const char* name;
        double type;
        double cents;  // the tolerance of each half's pitch
    };
    for (const Kind k :
         {Kind{"sample", 2.0, 1.0}, Kind{"granular", 3.0, 100.0}, Kind{"spectral", 4.0, 25.0}}) {
        SCOPED_TRACE(k.name);
        dsp->oscillator(0).fromJson(nlohmann::json{{"Oscillator0", {{"plainParams", "default"}}}});
        OscState& a = dsp->oscillator(0);
        set(a, OscState::kParamEnable, 1.0);
        setPlain(a, OscState::kParamType, k.type);
        ASSERT_TRUE(a.loadSample(int32_t(k.type), file, false, false, nullptr));
        std::vector<float> left, right;
        playNote(60, int32(1.9 * kRate), left, right, [](int32) {});
        writeWave(std::string("fresh_scan_") + k.name, left, right);
        const double first = testsupport::zeroCrossingFrequency(left, right, int64_t(0.2 * kRate),
                                                                int64_t(0.8 * kRate), kRate);
        const double second = testsupport::zeroCrossingFrequency(left, right, int64_t(1.15 * kRate),
                                                                 int64_t(1.75 * kRate), kRate);
        ASSERT_GT(first, 0.0);
        ASSERT_GT(second, 0.0);
        double sum = 0.0;
        for (auto t = size_t(0.2 * kRate); t < size_t(0.8 * kRate); ++t)
            sum += double(left[t]) * left[t];
        std::printf("fresh %s slot: %.3f Hz then %.3f Hz, RMS %.1f dB (the file's sine at -9.0 dB)\n", k.name,
                    first, second, 10.0 * std::log10(sum / (0.6 * kRate)));
        EXPECT_NEAR(1200.0 * std::log2(first / 441.0), 0.0, k.cents);
        EXPECT_NEAR(1200.0 * std::log2(second / 661.5), 0.0, k.cents);
    }

    constexpr int32_t kFreshScanRate = 13;  // "Scan Rate"
    OscState& a = dsp->oscillator(0);
    a.fromJson(nlohmann::json{{"Oscillator0", {{"plainParams", {{"kParamScanRate", 0.0}}}}}});
    EXPECT_DOUBLE_EQ(a.param(kFreshScanRate).plain, 0.0);
    a.fromJson(nlohmann::json{{"Oscillator0", {{"plainParams", {{"kParamVolume", 0.5}}}}}});
    EXPECT_DOUBLE_EQ(a.param(kFreshScanRate).normalized, a.param(kFreshScanRate).spec.defaultNormalized);
    EXPECT_DOUBLE_EQ(a.param(kFreshScanRate).spec.defaultNormalized, 0.625);
}

// A loop made seamless in a sample editor: its sampler chunk names the last frame inside the loop
// (44 whole cycles of a 441 Hz sine at 44.1 kHz, the sine going on after it). A sample slot plays
// it across a dozen wraps without a click: the fourth difference of the output (a high-pass that
// leaves the sine 99 dB down) stays 60 dB below the tone.
TEST_F(VoiceSourcesWaveFile, SeamlessFileLoopWrapsWithoutAClick)
{
    const std::string file = (testsupport::scratchDir("norva_voice_sources_") / "seamless.wav").string();
    std::vector<float> sine(13230);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
    const float* channels[] = {sine.data()};
    ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(sine.size()),
                        nullptr, nullptr, 0),
              0);
    testsupport::appendSamplerLoop(file, 4400, 8799);
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 2.0);
    ASSERT_TRUE(a.loadSample(2, file, false, false, nullptr, true));  // with the file's loop
    ASSERT_EQ(a.currentSample()->loopEnd, 8800);
    std::vector<float> left, right;
    playNote(60, int32(1.5 * kRate), left, right, [](int32) {});
    writeWave("seamless_loop", left, right);
    float peak = 0.0f;
    double click = 0.0;
    size_t clickAt = 0;
    for (size_t t = size_t(0.05 * kRate); t < left.size(); ++t) {
        peak = std::max(peak, std::fabs(left[t]));
        const double d =
            double(left[t]) - 4.0 * left[t - 1] + 6.0 * left[t - 2] - 4.0 * left[t - 3] + left[t - 4];
        if (std::fabs(d) > click) {
            click = std::fabs(d);
            clickAt = t;
        }
    }
    ASSERT_GT(peak, 0.05f);
    const double db = 20.0 * std::log10(click / peak + 1e-12);
    std::printf("seamless loop: click %.1f dB against the tone, at %.4f s\n", db, double(clickAt) / kRate);
    EXPECT_LT(db, -60.0);
}

// Damaged samples and loops: loop points outside the sample, an end before the start, a loop of
// no length, a file of one frame and one of samples that are no number or infinite load clamped
// (or without their loop) and play finite and bounded in the sample, granular and spectral kinds.
TEST_F(VoiceSourcesWaveFile, DamagedSamplesAndLoopsPlayFiniteAndBounded)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_voice_damaged_");
    struct Damage
    {
        const char* name;
        int frames;
        int64_t loopStart, loopLast;  // the sampler chunk's loop (last < 0: none)
        bool notNumbers;
    };
    const Damage cases[] = {
        {"loop past the end", 4410, 3000, 90000, false}, {"loop outside", 4410, 80000, 90000, false},
        {"end before start", 4410, 3000, 1000, false},   {"loop of one frame", 4410, 2000, 2000, false},
        {"no length", 4410, 2000, 1999, false},          {"one frame", 1, 0, 0, false},
        {"no numbers", 4410, 100, 4000, true},
    };
    int serial = 0;
    for (const Damage& c : cases) {
        std::vector<float> s(static_cast<size_t>(c.frames));
        for (size_t t = 0; t < s.size(); ++t)
            s[t] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
        if (c.notNumbers)
            for (size_t t = 0; t < s.size(); t += 7)
                s[t] = t % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                  : std::numeric_limits<float>::infinity();
        const std::string file = (folder / ("damaged" + std::to_string(serial++) + ".wav")).string();
        const float* channels[] = {s.data()};
        ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(s.size()),
                            nullptr, nullptr, 0),
                  0);
        if (c.loopLast >= 0)
            testsupport::appendSamplerLoop(file, uint32_t(c.loopStart), uint32_t(c.loopLast));
        for (const double type : {2.0, 3.0, 4.0}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(int(type)));
            OscState& a = dsp->oscillator(0);
            setPlain(a, OscState::kParamType, type);
            if (!a.loadSample(int32_t(type), file, false, false, nullptr, true))
                continue;  // refused: nothing to play
            const OscSample* sample = a.currentSample();
            ASSERT_NE(sample, nullptr);
            EXPECT_TRUE(sample->loopStart <= sample->loopEnd && sample->loopEnd <= c.frames)
                << sample->loopStart << " " << sample->loopEnd;
            for (const int32_t k : {17, 18})  // "Loop Start", "Loop End"
                EXPECT_TRUE(a.param(k).normalized >= 0.0 && a.param(k).normalized <= 1.0);
            std::vector<float> left, right;
            playNote(60, int32(0.3 * kRate), left, right, [](int32) {});
            float peak = 0.0f;
            for (size_t t = 0; t < left.size(); ++t) {
                ASSERT_TRUE(std::isfinite(left[t]) && std::isfinite(right[t])) << t;
                peak = std::max({peak, std::fabs(left[t]), std::fabs(right[t])});
            }
            EXPECT_LT(peak, 4.0f);
        }
    }
}

// Slot A set to the granular type plays its sample as grains: a 441 Hz sine recorded at 44.1 kHz,
// its scan key-tracked so that the grains join in phase, sounds at 441 Hz on middle C and an
// octave up on the C above at the 48 kHz engine rate. After a block the editor reads the display
// voice's grains from the slot's records; after note-off and the voice's end, idle records.
TEST_F(VoiceSourcesWaveFile, GranularSlotSoundsAtPitchAndTheEditorReadsItsGrains)
{
    const std::string file = (testsupport::scratchDir("norva_voice_sources_") / "grains441.wav").string();
    std::vector<float> sine(88200);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
    const float* channels[] = {sine.data()};
    ASSERT_EQ(mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(sine.size()),
                        nullptr, nullptr, 0),
              0);
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 3.0);
    ASSERT_TRUE(a.loadSample(3, file, false, false, nullptr));
    set(a, 13, 0.625);  // "Scan Rate": the recorded speed at the default scan range
    set(a, 15, 1.0);    // "Scan Key Track"
    GranularOscState& grains = *a.granularState();
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    for (int note : {60, 72}) {
        SCOPED_TRACE(note);
        dsp->resetPlayState();
        std::vector<float> left, right;
        int shownGrains = 0;
        int32 endedAt = -1;
        bool idleAfterEnd = false;
        const auto total = int32(0.8 * kRate);
        for (int32 done = 0; done < total; done += kBlock) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            if (done == 0) {
                Event on = notetest::noteOn(int16(note), 1.0f);
                block->inputEvents().addEvent(on);
            }
            if (done == int32(kRate / 2) / kBlock * kBlock) {
                Event off = notetest::noteOff(int16(note));
                block->inputEvents().addEvent(off);
            }
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
            dsp->answerPollForMessages();  // the editor's poll chooses the display voice
            if (!grains.displayRecords.takeNewest())
                continue;
            int playing = 0;
            for (const GrainDisplayRecord& r : grains.displayRecords.readSlot())
                if (!r.done) {
                    ++playing;
                    EXPECT_TRUE(r.position >= 0.0 && r.position < 1.0);
                    EXPECT_GT(r.length, 0.0);
                }
            if (done < int32(kRate / 2))
                shownGrains = std::max(shownGrains, playing);
            if (endedAt < 0 && done > 0 && dsp->activeVoices().size() == 0)
                endedAt = done;
            else if (endedAt >= 0)
                idleAfterEnd = playing == 0;
        }
        const std::string path = writeWave(note == 60 ? "granular_c4" : "granular_c5", left, right);
        const double expected = 441.0 * std::exp2((note - 60) / 12.0);
        const double hz = testsupport::zeroCrossingFrequency(left, right, 4800, int64_t(kRate / 2), kRate);
        EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, 1.0);
        const auto stats = testsupport::soxStats(path, "remix 1 trim 0.1 0.3");
        ASSERT_EQ(stats.count("RMS lev dB"), 1u);
        EXPECT_GT(stats.at("RMS lev dB"), -30.0);
        // "Grains" at 7.5 per length: 8 overlapping grains, the editor sees them.
        EXPECT_EQ(shownGrains, 8);
        EXPECT_GT(endedAt, 0);
        EXPECT_TRUE(idleAfterEnd);
        std::printf("granular note %d: %.3f Hz, RMS %.2f dB, %d grains shown, voice ended at %.3f s\n", note,
                    hz, stats.at("RMS lev dB"), shownGrains, double(endedAt) / kRate);
    }
}

// A multisample slot: one region, a 441 Hz sine recorded at 44.1 kHz as key centre 69, played
// through the process call at 48 kHz. Notes 69 and 81 sound at 441 and 882 Hz; a held note ends
// its voice when the sample's one region has played out; "ConvertOscType" to the sample type takes
// the region the voice played.
TEST_F(VoiceSourcesWaveFile, MultisampleSlotSoundsAtPitchAndItsVoiceEndsWithItsPlayers)
{
    const std::string folder = testsupport::scratchDir("norva_voice_multisample_").string();
    std::vector<float> sine(22050);
    for (size_t t = 0; t < sine.size(); ++t)
        sine[t] = float(0.25 * std::sin(2.0 * M_PI * 441.0 * double(t) / 44100.0));
    const float* channels[] = {sine.data()};
    ASSERT_EQ(mus_write(folder + "/sine.wav", 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                        int64_t(sine.size()), nullptr, nullptr, 0),
              0);
    std::ofstream(folder + "/set.sfz") << "<region> sample=sine.wav pitch_keycenter=69 ampeg_release=0.01\n";
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 1.0);
    // Slot A straight to the main output, not through envelope 1: its players decide the voice's end.
    setPlain(dsp->routingSlot(0), 3, 1.0);
    setPlain(dsp->routingSlot(0), 4, 0.0);
    ASSERT_TRUE(a.loadSample(1, folder + "/set.sfz", false, false, nullptr));
    a.multiSample()->waitForLoading();
    for (int note : {69, 81}) {
        std::vector<float> left, right;
        int32 endedAt = -1;
        playNote(note, int32(0.6 * kRate), left, right, [&](int32 done) {
            if (endedAt < 0 && done > 0 && dsp->activeVoices().size() == 0)
                endedAt = done;
        });
        writeWave(note == 69 ? "multisample_a4" : "multisample_a5", left, right);
        const double expected = 441.0 * std::exp2((note - 69) / 12.0);
        const double hz = testsupport::zeroCrossingFrequency(left, right, 1000, 8000, kRate);
        EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, 1.0) << note;
        // The key stays down: the voice ends when the sample has played (0.5 s at its pitch).
        const double playedSeconds = 0.5 / std::exp2((note - 69) / 12.0);
        EXPECT_GT(endedAt, 0) << note;
        EXPECT_NEAR(double(endedAt) / kRate, playedSeconds, 2.0 * kBlock / kRate) << note;
        std::printf("multisample note %d: %.3f Hz, voice ended at %.3f s\n", note, hz,
                    double(endedAt) / kRate);
    }
    dsp->setProcessing(false);
    dsp->setActive(false);
    const libsfz::Region* played = a.multiSample()->displayedRegion.load();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played, &a.multiSample()->instrument()->regions()[0]);
    TestMessage convert("ConvertOscType");
    convert.integer("OscID", 0).integer("OscType", 2).integer("LoadType", 0);
    dsp->notify(convert.get());
    EXPECT_EQ(a.slotKind(), 2);
    ASSERT_NE(a.currentSample(), nullptr);
    EXPECT_EQ(a.currentSample()->rootNote, 69);
    EXPECT_EQ(a.currentSample()->currentFrames(), int64_t(sine.size()));
}

// Release regions and choke groups between the voices of a multisample slot, through the process
// call at 48 kHz: keys 60 and 67 hold a looped zone (441 Hz at key 60, group 1, choked by group 2);
// releasing key 67 ends its loop and starts its release region (350 Hz recorded, 524 Hz at key 67)
// while key 60 sounds on; key 72 (group 2, 735 Hz) then chokes key 60, whose voice ends with its
// players while the key is still held. The samples end on whole cycles, so no step in the render is
// larger than the tones' own.
TEST_F(VoiceSourcesWaveFile, MultisampleReleaseRegionsAndChokeGroupsActAcrossVoices)
{
    const std::string folder = testsupport::scratchDir("norva_voice_multisample_choke_").string();
    const auto write = [&](const char* name, double hz, int frames) {
        std::vector<float> s(static_cast<size_t>(frames));
        for (size_t t = 0; t < s.size(); ++t)
            s[t] = float(0.2 * std::sin(2.0 * M_PI * hz * double(t) / 44100.0));
        const float* channels[] = {s.data()};
        ASSERT_EQ(mus_write(folder + "/" + name, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(s.size()), nullptr, nullptr, 0),
                  0);
    };
    write("held.wav", 441.0, 44100);    // whole cycles: the loop joins seamlessly
    write("release.wav", 350.0, 8820);  // 0.2 s
    write("choke.wav", 735.0, 8820);    // 0.2 s
    std::ofstream(folder + "/set.sfz")
        << "<group> lokey=60 hikey=67 pitch_keycenter=60 ampeg_release=0.02\n"
           "<region> sample=held.wav group=1 off_by=2 loop_mode=loop_continuous "
           "loop_start=0 loop_end=44099\n"
           "<region> sample=release.wav trigger=release\n"
           "<group> key=72 pitch_keycenter=72 group=2 ampeg_release=0.02\n"
           "<region> sample=choke.wav\n";
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 1.0);
    setPlain(dsp->routingSlot(0), 3, 1.0);  // straight to the main output: the players end the voices
    setPlain(dsp->routingSlot(0), 4, 0.0);
    ASSERT_TRUE(a.loadSample(1, folder + "/set.sfz", false, false, nullptr));
    a.multiSample()->waitForLoading();
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    dsp->resetPlayState();

    const auto blockAt = [](double seconds) { return int32(seconds * kRate / kBlock); };
    std::vector<float> left, right;
    std::vector<size_t> voices;
    for (int32 b = 0; b < blockAt(0.7); ++b) {
        block->beginBlock(kBlock);
        block->inputEvents().clear();
        if (b == 0) {
            Event on = notetest::noteOn(60, 1.0f);
            block->inputEvents().addEvent(on);
        }
        if (b == blockAt(0.05)) {
            Event on = notetest::noteOn(67, 1.0f);
            block->inputEvents().addEvent(on);
        }
        if (b == blockAt(0.15)) {
            Event off = notetest::noteOff(67);
            block->inputEvents().addEvent(off);
        }
        if (b == blockAt(0.4)) {
            Event on = notetest::noteOn(72, 1.0f);
            block->inputEvents().addEvent(on);
        }
        EXPECT_EQ(dsp->process(block->data()), kResultOk);
        left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
        right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        voices.push_back(dsp->activeVoices().size());
    }
    writeWave("multisample_choke", left, right);

    const auto db = [&](double from, double hz) {
        return 20.0 *
               std::log10(testsupport::amplitudeAt(left, size_t(from * kRate), 4096, hz, kRate) + 1e-12);
    };
    const double held60 = 441.0, held67 = 441.0 * std::exp2(7.0 / 12.0),
                 release67 = 350.0 * std::exp2(7.0 / 12.0);
    const double full = db(0.01, held60);
    EXPECT_GT(full, -20.0);
    // Both keys held.
    EXPECT_NEAR(db(0.06, held67), full, 1.0);
    EXPECT_NEAR(db(0.06, held60), full, 1.0);
    // Key 67 released: its loop is gone, its release region sounds, key 60 goes on.
    EXPECT_LT(db(0.18, held67), full - 40.0);
    EXPECT_NEAR(db(0.18, release67), full, 1.5);
    EXPECT_NEAR(db(0.18, held60), full, 1.0);
    // The release region has played out (0.13 s at key 67).
    EXPECT_LT(db(0.3, release67), full - 40.0);
    // Key 72 chokes key 60, which is still held, and sounds itself.
    EXPECT_LT(db(0.43, held60), full - 40.0);
    EXPECT_NEAR(db(0.43, 735.0), full, 1.0);
    EXPECT_EQ(voices[size_t(blockAt(0.1))], 2u);
    EXPECT_EQ(voices[size_t(blockAt(0.35))], 1u);
    EXPECT_EQ(voices[size_t(blockAt(0.5))], 1u);   // key 60's voice ended with its choked zone
    EXPECT_EQ(voices[size_t(blockAt(0.65))], 0u);  // and key 72's with its sample
    // Clicks: a step of the size of the tones shows in the second difference at its full size; the
    // tones themselves, their onsets at zero and the releases bend it by a tenth of the peak at most.
    float peak = 0.0f, bend = 0.0f;
    for (size_t t = 2; t < left.size(); ++t) {
        peak = std::max(peak, std::fabs(left[t]));
        bend = std::max(bend, std::fabs(left[t] - 2.0f * left[t - 1] + left[t - 2]));
    }
    EXPECT_LT(bend, 0.15f * peak) << "peak " << peak;
}

// A one-shot attack region routed straight to the output (its players end the voice) keeps the
// voice after it has played out while the key is held, when the note-off starts a release region:
// that region sounds at the note-off, and then the voice ends.
TEST_F(VoiceSourcesWaveFile, OneShotAttackKeepsItsVoiceForTheReleaseRegion)
{
    const std::string folder = testsupport::scratchDir("norva_voice_multisample_oneshot_").string();
    const auto write = [&](const char* name, double hz, int frames) {
        std::vector<float> s(static_cast<size_t>(frames));
        for (size_t t = 0; t < s.size(); ++t)
            s[t] = float(0.2 * std::sin(2.0 * M_PI * hz * double(t) / 44100.0));
        const float* channels[] = {s.data()};
        ASSERT_EQ(mus_write(folder + "/" + name, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(s.size()), nullptr, nullptr, 0),
                  0);
    };
    write("attack.wav", 441.0, 4410);   // 0.1 s
    write("release.wav", 350.0, 8820);  // 0.2 s
    std::ofstream(folder + "/set.sfz") << "<group> pitch_keycenter=60 ampeg_release=0.01\n"
                                          "<region> sample=attack.wav loop_mode=one_shot\n"
                                          "<region> sample=release.wav trigger=release\n";
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 1.0);
    setPlain(dsp->routingSlot(0), 3, 1.0);  // straight to the main output
    setPlain(dsp->routingSlot(0), 4, 0.0);
    ASSERT_TRUE(a.loadSample(1, folder + "/set.sfz", false, false, nullptr));
    a.multiSample()->waitForLoading();
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    dsp->resetPlayState();
    const auto blockAt = [](double seconds) { return int32(seconds * kRate / kBlock); };
    std::vector<float> left, right;
    std::vector<size_t> voices;
    for (int32 b = 0; b < blockAt(0.8); ++b) {
        block->beginBlock(kBlock);
        block->inputEvents().clear();
        if (b == 0) {
            Event on = notetest::noteOn(60, 1.0f);
            block->inputEvents().addEvent(on);
        }
        if (b == blockAt(0.3)) {
            Event off = notetest::noteOff(60);
            block->inputEvents().addEvent(off);
        }
        EXPECT_EQ(dsp->process(block->data()), kResultOk);
        left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
        right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        voices.push_back(dsp->activeVoices().size());
    }
    writeWave("multisample_one_shot_release", left, right);
    EXPECT_EQ(voices[size_t(blockAt(0.25))], 1u);  // the attack has played out, the key is down
    const double offAt = double(blockAt(0.3) * kBlock) / kRate;
    const double release =
        20.0 * std::log10(testsupport::amplitudeAt(left, size_t((offAt + 0.05) * kRate), 4096, 350.0, kRate) +
                          1e-12);
    std::printf("one-shot attack: release region at %.1f dB after the note-off\n", release);
    EXPECT_GT(release, -30.0);
    EXPECT_EQ(voices.back(), 0u);  // and the voice ends with it
}

// Notes start and end on the audio thread while another thread loads instruments into the slot
// and replaces their samples: no voice reads an instrument or audio after it was freed (ASan).
TEST_F(VoiceSourcesWaveFile, NotesPlayWhileAnotherThreadLoadsInstruments)
{
    const std::string folder = testsupport::scratchDir("norva_voice_multisample_load_").string();
    for (const char* name : {"a.wav", "b.wav"}) {
        std::vector<float> s(4410);
        for (size_t t = 0; t < s.size(); ++t)
            s[t] =
                float(0.25 * std::sin(2.0 * M_PI * (name[0] == 'a' ? 441.0 : 330.0) * double(t) / 44100.0));
        const float* channels[] = {s.data()};
        ASSERT_EQ(mus_write(folder + "/" + name, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(s.size()), nullptr, nullptr, 0),
                  0);
    }
    std::ofstream(folder + "/one.sfz") << "<region> sample=a.wav loop_mode=loop_continuous loop_start=0 "
                                          "loop_end=4409\n<region> sample=a.wav trigger=release\n";
    std::ofstream(folder + "/two.sfz") << "<group> seq_length=2\n<region> sample=a.wav seq_position=1\n"
                                          "<region> sample=b.wav seq_position=2 off_by=0 group=3\n";
    OscState& a = dsp->oscillator(0);
    setPlain(a, OscState::kParamType, 1.0);
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        for (int k = 0; !stop.load(); ++k) {
            TestMessage load("LoadTable");
            load.integer("OscType", 1).integer("OscID", 0).integer("EmbedContent", 0);
            const std::u16string path = utf8ToUtf16(folder + (k % 2 == 0 ? "/one.sfz" : "/two.sfz"));
            load.text("FilePath", path.c_str());
            dsp->notify(load.get());
            TestMessage replace("ReplaceMultisample");
            const std::u16string from = utf8ToUtf16(folder + (k % 2 == 0 ? "/a.wav" : "/b.wav"));
            const std::u16string to = utf8ToUtf16(folder + (k % 2 == 0 ? "/b.wav" : "/a.wav"));
            replace.integer("OscID", 0);
            replace.text("OldPath", from.c_str()).text("FilePath", to.c_str());
            dsp->notify(replace.get());
        }
    });
    for (int32 b = 0; b < 300; ++b) {
        block->beginBlock(kBlock);
        block->inputEvents().clear();
        Event on = notetest::noteOn(int16(60 + b % 12), 1.0f);
        block->inputEvents().addEvent(on);
        Event off = notetest::noteOff(int16(60 + (b + 6) % 12));
        off.sampleOffset = kBlock / 2;
        block->inputEvents().addEvent(off);
        EXPECT_EQ(dsp->process(block->data()), kResultOk);
        for (int32 i = 0; i < kBlock; ++i)
            ASSERT_TRUE(std::isfinite(block->output(0, 0)[i]));
    }
    stop.store(true);
    loader.join();
}

}  // namespace
