// The spectral type of a main slot through the processor's process call, written to wave files:
// a slot switched to the spectral type by the editor sounds at pitch, and two processors rendering
// on two threads at once give what each gives alone (the frame engine works in each object's own
// blocks).
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/SoxStats.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ZeroCrossingPitch.h"

#include "source/DSP/Oscillators/OscState.h"
#include "source/DSP/Oscillators/SpectralFFT.h"
#include "source/DSP/Oscillators/SpectralOsc.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/SpectralOscState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 256;

// A tone of (k + 1/2) cycles per 4096-sample frame at the output rate.
double binCentre(int k)
{
    return (k + 0.5) * kRate / 4096.0;
}

// One processor with slot A turned spectral by the editor over a sine sample at the output rate.
class SpectralProcessor : public StereoRenderFixture
{
public:
    explicit SpectralProcessor(double hz)
        : StereoRenderFixture(kRate, kBlock, "norva_spectral_wave_"), hz_(hz)
    {}
    void TestBody() override {}

    void prepare()
    {
        SetUp();
        // The program's tests share one scratch folder: each tone gets a file of its own, so two
        // processors set up on two threads never read each other's half-written file.
        const std::string file = dir + "/tone_" + std::to_string(int(hz_ * 1000.0)) + ".wav";
        std::vector<float> tone(size_t(kRate * 2));
        for (size_t t = 0; t < tone.size(); ++t)
            tone[t] = float(0.5 * std::sin(2.0 * M_PI * hz_ * double(t) / kRate));
        const float* channels[] = {tone.data()};
        ASSERT_EQ(mus_write(file, int(kRate), 1, kSampleFloat32LE, kHeaderRiff, channels,
                            int64_t(tone.size()), nullptr, nullptr, 0),
                  0);
        OscState& a = dsp->oscillator(0);
        ASSERT_TRUE(a.loadSample(4, file, false, false, nullptr));
        a.setParamNormalized(13, 0.625, 1);  // "Scan Rate": the recorded speed at the default range
        a.spectralState()->setParamNormalized(SpectralOscState::kParamPhaseLock, 1.0, 1);
        dsp->setParamNormalized(NorvaDSP::kParamOversampling,
                                plainToNormalized(1, dsp->param(NorvaDSP::kParamOversampling).spec), 1);
        const double type = plainToNormalized(4.0, a.param(OscState::kParamType).spec);
        dsp->notify(
            TestMessage("PrivateParamChange")
                .record("PrivateParamChange", privateChange("Oscillator", 0, OscState::kParamType, type))
                .get());
        dsp->setActive(true);
        dsp->setProcessing(true);
    }
    // A note of full velocity from silence for `samples` samples.
    void play(int note, int32 samples, std::vector<float>& left, std::vector<float>& right)
    {
        dsp->resetPlayState();
        for (int32 done = 0; done < samples; done += kBlock) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            if (done == 0) {
                Event on = notetest::noteOn(int16(note), 1.0f);
                block->inputEvents().addEvent(on);
            }
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
            left.insert(left.end(), block->output(0, 0), block->output(0, 0) + kBlock);
            right.insert(right.end(), block->output(0, 1), block->output(0, 1) + kBlock);
        }
    }
    // More blocks of the sounding note.
    void keepPlaying(int32 samples)
    {
        for (int32 done = 0; done < samples; done += kBlock) {
            block->beginBlock(kBlock);
            block->inputEvents().clear();
            EXPECT_EQ(dsp->process(block->data()), kResultOk);
        }
    }
    void finish() { TearDown(); }
    NorvaDSP& processor() { return *dsp; }
    using StereoRenderFixture::writeWave;

private:
    double hz_;
};

TEST(SpectralWaveFile, ASlotTurnedSpectralSoundsAtPitch)
{
    SpectralProcessor p(binCentre(40));
    p.prepare();
    for (int note : {60, 72}) {
        std::vector<float> left, right;
        p.play(note, int32(kRate * 0.3), left, right);
        const std::string path = p.writeWave(note == 60 ? "spectral_c4" : "spectral_c5", left, right);
        const double hz = testsupport::zeroCrossingFrequency(left, right, 8192, int64_t(left.size()), kRate);
        const double expected = binCentre(40) * std::exp2((note - 60) / 12.0);
        EXPECT_NEAR(1200.0 * std::log2(hz / expected), 0.0, note == 60 ? 1.0 : 5.0) << note;
        const auto stats = testsupport::soxStats(path, "remix 1 trim 0.2 0.1");
        ASSERT_EQ(stats.count("RMS lev dB"), 1u);
        EXPECT_GT(stats.at("RMS lev dB"), -30.0);
        std::printf("spectral note %d: %.3f Hz (expected %.3f), RMS %.2f dB\n", note, hz, expected,
                    stats.at("RMS lev dB"));
    }
    // The poll shows the sounding voice's object: it writes where it plays into the slot's state.
    SpectralOscState& state = *p.processor().oscillator(0).spectralState();
    p.processor().answerPollForMessages();
    const double before = state.playPosition.load();
    p.keepPlaying(4 * kBlock);
    EXPECT_GT(state.playPosition.load(), before);
    p.finish();
}

// A held note loops for as long as the key is held, in every loop mode, over the whole sample as
// over a part of it: each second of 20 s sounds at the note's level. At the sample's own rate the
// play position lands on the loop's end exactly, where a wrap that misses the boundary stops it.
TEST(SpectralWaveFile, HeldNotesLoopForAsLongAsTheKeyIsHeld)
{
    struct Case
    {
        const char* name;
        int loopMode;  // -1: the slot's default
        double loopStart, loopEnd;
        bool reverse;
    };
    const Case cases[] = {{"default", -1, 0.0, 1.0, false},
                          {"forward 0.1-0.9", 1, 0.1, 0.9, false},
                          {"reverse 0.1-0.9", 2, 0.1, 0.9, false},
                          {"ping-pong 0.1-0.9", 3, 0.1, 0.9, false},
                          {"reversed, whole sample", -1, 0.0, 1.0, true}};
    for (const Case& c : cases) {
        SpectralProcessor p(binCentre(40));
        p.prepare();
        OscState& a = p.processor().oscillator(0);
        if (c.loopMode >= 0) {
            a.setParamNormalized(SpectralOsc::kParamLoopMode, (c.loopMode + 0.5) / 5.0, 1);
            a.setParamNormalized(OscState::kParamLoopStart, c.loopStart, 1);
            a.setParamNormalized(OscState::kParamLoopEnd, c.loopEnd, 1);
        }
        if (c.reverse)
            a.setParamNormalized(SpectralOsc::kParamReverse, 1.0, 1);
        std::vector<float> left, right;
        p.play(60, int32(kRate * 20), left, right);
        double first = 0.0;
        for (size_t s = 1; s < 20; ++s) {
            double sum = 0.0;
            for (size_t t = s * size_t(kRate); t < (s + 1) * size_t(kRate); ++t)
                sum += double(left[t]) * left[t];
            const double level = std::sqrt(sum / kRate);
            if (s == 1)
                first = level;
            ASSERT_GT(level, 0.7 * first) << c.name << " second " << s;
        }
        EXPECT_GT(first, 0.01) << c.name;
        p.finish();
    }
}

// The editor's poll between two notes makes the analyses the first note start missed; the second
// note reads them and sounds bit for bit as it does in a processor that was not polled.
TEST(SpectralWaveFile, NotesAfterAPollReadTheAnalysesMadeAheadAndSoundTheSame)
{
    const int32 samples = 6 * kBlock;
    std::vector<float> out[2][4];
    for (int polled = 0; polled < 2; ++polled) {
        SpectralProcessor p(binCentre(33));
        p.prepare();
        OscState& slot = p.processor().oscillator(0);
        slot.setParamNormalized(OscState::kParamUnison, 6.0 / 15.0, 1);
        slot.setParamNormalized(OscState::kParamStart, 0.25, 1);
        p.play(60, samples, out[polled][0], out[polled][1]);
        if (polled != 0) {
            p.processor().answerPollForMessages();
            const OscSample* sample = slot.currentSample();
            // Made under the mode the process call runs in (flush to zero, rounding toward zero).
            ASSERT_NE(slot.spectralPriming()->framesFor(sample, sample->generation(),
                                                        SpectralFFT().measured(), 0x8000u | 0x6000u | 0x40u),
                      nullptr);
        }
        p.play(67, samples, out[polled][2], out[polled][3]);
        p.finish();
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(out[0][k] == out[1][k]) << k;
    EXPECT_GT(testsupport::zeroCrossingFrequency(out[1][2], out[1][3], 1024, samples, kRate), 0.0);
}

TEST(SpectralWaveFile, TwoProcessorsOnTwoThreadsRenderWhatEachRendersAlone)
{
    const int32 samples = 8 * kBlock * 4;
    const auto render = [samples](SpectralProcessor& p, int note, std::vector<float>& left,
                                  std::vector<float>& right) {
        p.prepare();
        p.play(note, samples, left, right);
        p.finish();
    };
    std::vector<float> alone[4];
    {
        SpectralProcessor a(binCentre(30)), b(binCentre(70));
        render(a, 60, alone[0], alone[1]);
        render(b, 64, alone[2], alone[3]);
    }
    std::vector<float> together[4];
    SpectralProcessor a(binCentre(30)), b(binCentre(70));
    std::thread second([&] { render(b, 64, together[2], together[3]); });
    render(a, 60, together[0], together[1]);
    second.join();
    // The transform's plans may be replaced by measured ones between the renders (the same
    // transform, other rounding): equal within rounding, where a shared state between the two
    // processors would show at the signal's own level.
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(together[k].size(), alone[k].size()) << k;
        float worst = 0.0f;
        size_t first = alone[k].size();
        for (size_t i = 0; i < alone[k].size(); ++i) {
            worst = std::max(worst, std::fabs(together[k][i] - alone[k][i]));
            if (first == alone[k].size() && worst >= 1e-4f)
                first = i;
        }
        EXPECT_LT(worst, 1e-4f) << k << " first at sample " << first << " of " << alone[k].size();
    }
    EXPECT_GT(testsupport::zeroCrossingFrequency(alone[0], alone[1], 4096, samples, kRate), 0.0);
}

}  // namespace
