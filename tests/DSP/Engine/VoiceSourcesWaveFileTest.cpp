// The noise and sub oscillators and the voice filters through the processor's render loop,
// written to wave files and measured by sox: the sub's pitch and level, white noise's flat
// spectrum, and a voice filter's low pass on it.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHomeEnvironment.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/DSP/Engine/StereoRenderFixture.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SoxStats.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vst3;

namespace {

const auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);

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
        setPlain(*dsp, NorvaDSP::kParamOversampling, 1);
        dsp->setActive(true);
        dsp->setProcessing(true);
        dsp->resetPlayState();
        std::vector<float> left, right;
        for (int32 done = 0; done < int32(kRate); done += kBlock) {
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

}  // namespace
