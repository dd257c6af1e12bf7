// The voice's two filters: per-voice instances that follow the "VoiceFilter" modules, keep their
// own state, take the models of a changed type and start from silence at a reset.
#include "tests/support/BinaryTempHome.h"

#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace vst3;

namespace {

constexpr int32_t kLowPass24 = 7;
constexpr int32_t kHighPass12 = 9;

double typeValue(int32_t type)
{
    return type / 106.0;
}

std::vector<float> whiteNoise(size_t n, unsigned seed)
{
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(random);
    return v;
}

class VoiceFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        module().setParamNormalized(VellFilter::kParamEnable, 1.0, 0);
        module().setParamNormalized(VellFilter::kParamType, typeValue(kLowPass24), 0);
        module().setParamNormalized(VellFilter::kParamFreq, 0.3, 0);
    }
    VellFilter& module() { return dsp->voiceFilter(0); }

    // Runs filter 0 of a voice over the input two sub-samples at a time; answers the left output.
    std::vector<float> run(Voice& voice, const std::vector<float>& input)
    {
        std::vector<float> out(input.size());
        for (size_t i = 0; i + 1 < input.size(); i += 2) {
            float l[2] = {input[i], input[i + 1]};
            float r[2] = {input[i], input[i + 1]};
            voice.renderFilter(0, l, r, 2);
            out[i] = l[0];
            out[i + 1] = l[1];
            EXPECT_EQ(voice.filterOutput(0).left[1], l[1]);
            EXPECT_EQ(voice.filterOutput(0).right[0], r[0]);
        }
        return out;
    }

    IPtr<NorvaDSP> dsp;
};

double rms(const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(v.size() - from));
}

// Each voice's filter renders what the module renders with the same values, and two voices
// interleaved keep their own state.
TEST_F(VoiceFilterTest, EachVoiceFiltersLikeItsModuleWithItsOwnState)
{
    const std::vector<float> a = whiteNoise(4096, 1);
    const std::vector<float> b = whiteNoise(4096, 2);
    Voice& first = dsp->voice(0);
    Voice& second = dsp->voice(1);
    for (Voice* v : {&first, &second}) {
        v->setRates(48000.0, 2, 440.0);
        v->resetFilters();
    }
    VellFilter reference(0, "VoiceFilter");
    reference.setSampleRate(96000.0f);
    reference.prepareType(kLowPass24);
    std::vector<float> expected(a.size());
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        float l[2] = {a[i], a[i + 1]}, r[2] = {a[i], a[i + 1]};
        reference.renderVoice(l, r, 2, module().valuesData);
        expected[i] = l[0];
        expected[i + 1] = l[1];
    }

    std::vector<float> outA(a.size()), outB(b.size());
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
        for (auto [voice, in, out] : {std::tuple{&first, &a, &outA}, std::tuple{&second, &b, &outB}}) {
            float l[2] = {(*in)[i], (*in)[i + 1]}, r[2] = {(*in)[i], (*in)[i + 1]};
            voice->renderFilter(0, l, r, 2);
            (*out)[i] = l[0];
            (*out)[i + 1] = l[1];
        }
    }
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_FLOAT_EQ(outA[i], expected[i]) << i;
    // A low pass at 0.3 takes most of the white noise away.
    EXPECT_LT(rms(outA, 512), 0.5 * rms(a, 512));
    EXPECT_LT(rms(outB, 512), 0.5 * rms(b, 512));
}

// A type change of the module prepares every voice's models at once outside the process call; a
// type a voice meets by itself (modulation) is built by the processor's worker, no poll needed,
// and the voice fades over to it.
TEST_F(VoiceFilterTest, VoicesGetTheModelsOfANewType)
{
    module().setParamNormalized(VellFilter::kParamType, typeValue(kHighPass12), 0);
    for (int32_t v = 0; v < 32; ++v)
        EXPECT_TRUE(dsp->voice(v).filter(0)->isTypePrepared(kHighPass12)) << v;

    Voice& voice = dsp->voice(5);
    const int32_t other = 60;
    ASSERT_FALSE(voice.filter(0)->isTypePrepared(other));
    std::vector<double> values(module().valuesData, module().valuesData + module().numParams());
    float l = 0.25f, r = 0.25f;
    voice.filter(0)->renderVoice(&l, &r, 1, values.data());
    values[VellFilter::kParamType] = typeValue(other);
    voice.filter(0)->renderVoice(&l, &r, 1, values.data());
    for (int32_t waited = 0; waited < 5000 && !voice.filter(0)->isTypePrepared(other); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(voice.filter(0)->isTypePrepared(other));
    voice.filter(0)->renderVoice(&l, &r, 1, values.data());
    EXPECT_EQ(voice.filter(0)->currentType(), other);
    EXPECT_TRUE(voice.filter(0)->fading());
}

// A note start and the processor's reset leave no trace of the last note in the filters.
TEST_F(VoiceFilterTest, ResetStartsTheFiltersFromSilence)
{
    module().setParamNormalized(VellFilter::kParamReso, 0.9, 0);
    Voice& voice = dsp->voice(2);
    const std::vector<float> silence(1024, 0.0f);
    for (const int how : {0, 1}) {
        SCOPED_TRACE(how);
        run(voice, whiteNoise(2048, 3));
        ASSERT_NE(voice.filterOutput(0).left[1], 0.0f);
        if (how == 0)
            dsp->resetVoiceFilters();
        else
            voice.startOscillators(0.5f, 1.0f, false, false);
        EXPECT_EQ(voice.filterOutput(0).left[1], 0.0f);
        EXPECT_EQ(rms(run(voice, silence), 0), 0.0);
    }
}

}  // namespace
