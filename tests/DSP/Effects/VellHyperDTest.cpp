// The hyper/dimension effect at 48 kHz: the unison stage's pass-through and wet laws, its 120 Hz
// split, the note-start retrigger, the dimension stage's level and glide, and "lfo" in JSON.
#include "DSP/Effects/EffectTestSupport.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellHyperD.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace effect_test;

namespace {

double rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

}  // namespace

// Unison 0: the input through the mix at 0.99785 and nothing else; with the dimension wet at 0 the
// dimension stage only applies its level (unity at 0.5).
TEST(VellHyperD, UnisonZeroPassesTheInput)
{
    VellHyperD hyper(0);
    std::vector<double> p = defaultsOf(hyper);
    p[VellHyperD::kParamUnison] = 0.0;
    settle(hyper, p);
    const std::vector<float> in = noise(4800);
    std::vector<float> l = in, r = in;
    render(hyper, l, r, p);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_NEAR(l[i], in[i] * 0.99785f, 2e-4f) << i;
        ASSERT_NEAR(r[i], in[i] * 0.99785f, 2e-4f) << i;
    }
    // Dimension level 1: +12 dB on everything.
    p[VellHyperD::kParamDimELevelOut] = 1.0;
    std::vector<float> l2 = in, r2 = in;
    render(hyper, l2, r2, p);
    EXPECT_NEAR(l2[100], 4.0f * l[100], 1e-3f);
}

// The voice lines take the input through a 120 Hz high-pass: a 40 Hz tone stays at least 18 dB
// out of the wet part while a 1 kHz tone comes back near N times its level.
TEST(VellHyperD, LowContentStaysDry)
{
    const auto wetLevel = [](double hz) {
        VellHyperD hyper(0);
        std::vector<double> p = defaultsOf(hyper);
        p[VellHyperD::kParamWet] = 1.0;
        p[VellHyperD::kParamUnison] = 1.0 / 7.0;  // one voice per channel
        settle(hyper, p);
        std::vector<float> l = sine(hz, 48000), r = l;
        render(hyper, l, r, p);
        // Wet 1: dry target 0.99785 - 0.55366, wet gain 1; remove the dry part.
        std::vector<float> in = sine(hz, 48000);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] -= (0.99785f - 0.55366f) * in[i];
        return rms(l, 24000) / rms(in, 24000);
    };
    const double low = wetLevel(40.0), mid = wetLevel(1000.0);
    EXPECT_GT(mid, 0.8);
    EXPECT_LT(20.0 * std::log10(low / mid), -18.0);
}

// Retrig restarts the 16 phases at 0 and fades the wet part in over int(rate x 0.001) samples; the
// rack's note-start hook reaches only entries with Retrig on.
TEST(VellHyperD, RetriggerRestartsAndFades)
{
    FXRack rack(0);
    std::vector<VellModule*> modules;
    std::mt19937_64 generator(7);
    rack.setRandomGenerator(&generator);
    rack.setSampleRate(kRate);
    for (int i = 0; i < 2; ++i)
        rack.insertModule(rack.createModule(kFXHyperD, i, nullptr), kFXHyperD, i, modules);
    auto* on = static_cast<VellHyperD*>(rack.module(0));
    auto* off = static_cast<VellHyperD*>(rack.module(1));
    on->setParamNormalized(VellHyperD::kParamRetrig, 1.0, 0);
    EXPECT_NE(on->hyper().phase(3), off->hyper().phase(3));
    const double before = off->hyper().phase(5);
    ASSERT_NE(before, 0.0);
    rack.retriggerAtNoteStart();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(on->hyper().phase(k), 0.0) << k;
    EXPECT_EQ(off->hyper().phase(5), before);
    EXPECT_EQ(on->hyper().fadeLength(), 48);

    // The reset draws new phases.
    rack.reset(0);
    EXPECT_NE(on->hyper().phase(0), 0.0);
}

// "lfo": two arrays of eight phases, written as numbers and read back; bad values read as 0,
// extras ignored, a non-array element throws the JSON type error. Checked with jq.
TEST(VellHyperD, LfoJson)
{
    VellHyperD hyper(4);
    std::mt19937_64 generator(3);
    hyper.setRandomGenerator(&generator);
    nlohmann::json doc;
    hyper.toJson(doc, false);
    const std::string path = testing::TempDir() + "hyper_lfo.json";
    std::ofstream(path) << doc.dump();
    const std::string jq = "jq -e '.FXHyperD4.lfo | length == 2 and (.[0] | length) == 8 and "
                           "(.[1] | all(. >= 0 and . < 1))' " +
                           path + " > /dev/null";
    EXPECT_EQ(std::system(jq.c_str()), 0);
    std::remove(path.c_str());

    VellHyperD copy(4);
    ASSERT_TRUE(copy.fromJson(doc));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(copy.hyper().phase(k), static_cast<double>(static_cast<float>(hyper.hyper().phase(k))))
            << k;

    nlohmann::json odd = doc;
    odd["FXHyperD4"]["lfo"] = {{0.25, -0.5, 1.0, "x", 0.5, 0.5, 0.5, 0.5, 0.75}, {0.125}, {0.9}};
    ASSERT_TRUE(copy.fromJson(odd));
    const double expected[] = {0.25, 0.0, 0.0, 0.0, 0.5, 0.5, 0.5, 0.5};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(copy.hyper().phase(k), expected[k]) << k;
    EXPECT_EQ(copy.hyper().phase(8), 0.125);

    nlohmann::json bad = doc;
    bad["FXHyperD4"]["lfo"] = {0.5, 0.5};
    EXPECT_THROW(copy.fromJson(bad), nlohmann::json::type_error);
}

// The dimension lines glide to a new Size by 50 / rate of the remaining distance per sample.
TEST(VellDimE, LinesGlideToTheirSize)
{
    VellHyperD hyper(0);
    std::vector<double> p = defaultsOf(hyper);
    p[VellHyperD::kParamDimEWet] = 1.0;
    settle(hyper, p);
    const double target = (0.1 * 0.5 + 0.015) * kRate;
    EXPECT_NEAR(hyper.dimension().line(0).current, target, 1e-6);
    EXPECT_NEAR(hyper.dimension().line(3).target, target * 1.18 * 1.18 * 1.18, 1e-6);
    p[VellHyperD::kParamDimESize] = 1.0;
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    render(hyper, l, r, p);
    const double next = (0.1 + 0.015) * kRate;
    EXPECT_NEAR(hyper.dimension().line(0).current, target + (next - target) * 50.0 / 48000.0, 1e-6);
}
