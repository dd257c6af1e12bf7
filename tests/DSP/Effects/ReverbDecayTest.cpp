// The reverb engines' decay against their loop figures: the reverberation time measured by
// Schroeder integration of the impulse response lies within 25 % of the time the loop gain and
// the loop length give, at 44.1 and 96 kHz. The Nitrous diffuser at full feedback sustains
// without growing.
#include "ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using reverb_test::impulseEnergy;
using reverb_test::rt60Samples;
using reverb_test::wetOnly;

// Samples to lose 60 dB at `dbPerPass` per pass of `passSamples`.
double loopFigure(double passSamples, double dbPerPass)
{
    return 60.0 / dbPerPass * passSamples;
}

// Plate: every comb loses 0.97 s per read distance; the mean distance of the ten combs.
double plateFigure(const VellReverb& reverb, double /*rate*/)
{
    const PlateEngine& plate = reverb.plate();
    double distance = 0.0;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < PlateEngine::kCombs; ++k)
            distance += plate.comb(c, k).distance;
    distance /= 2.0 * PlateEngine::kCombs;
    return loopFigure(distance, -20.0 * std::log10(plate.combFeedback()));
}

// Hall: a round trip through both channels passes six allpasses (their times in ms) and both
// loops (lambda samples each), losing 60 x lambda x D dB per loop.
double hallFigure(const VellReverb& reverb, double rate)
{
    const HallEngine& hall = reverb.hall();
    const auto& t = hall.targetTimes();
    const double lambda = t[3] + t[7];
    const double pass = (t[0] + t[1] + t[2] + t[4] + t[5] + t[6]) * rate / 1000.0 + lambda;
    return loopFigure(pass, 60.0 * lambda * hall.decayRate());
}

// Basin: one pass through the loop and both allpasses (at 44.1 kHz) loses the feedback factor.
double basinFigure(const VellReverb& reverb, double rate)
{
    const BasinEngine& basin = reverb.basin();
    const auto d = basin.readDistances();
    const double pass = (d[0] + d[1] + d[2]) * rate / BasinEngine::kRate;
    return loopFigure(pass, -20.0 * std::log10(basin.feedback()));
}

struct DecayCase
{
    const char* name;
    int32_t type;
    std::initializer_list<std::pair<int32_t, double>> knobs;
    std::function<double(const VellReverb&, double)> figure;
};

}  // namespace

TEST(ReverbDecay, SchroederTimeMatchesTheLoopFigure)
{
    // Shelves flat, no modulation, no comb damping.
    const DecayCase cases[] = {
        {"Plate",
         VellReverb::kPlate,
         {{VellReverb::kParamSize, 0.3},
          {VellReverb::kParamFreq, 0.0},
          {VellReverb::kParamFeedback, 0.0},
          {VellReverb::kParamFreqB, 0.0},
          {VellReverb::kParamWidth, 1.0}},
         plateFigure},
        {"Hall",
         VellReverb::kHall,
         {{VellReverb::kParamSize, 0.35},
          {VellReverb::kParamDelay, 0.4},
          {VellReverb::kParamFreq, 0.0},
          {VellReverb::kParamFeedback, 0.0},
          {VellReverb::kParamFreqB, 0.0},
          {VellReverb::kParamWidth, 0.0}},
         hallFigure},
        {"Basin",
         VellReverb::kSpace,
         {{VellReverb::kParamSize, 0.5},
          {VellReverb::kParamDelay, 0.6},
          {VellReverb::kParamFreq, 0.0},
          {VellReverb::kParamFeedback, 0.0},
          {VellReverb::kParamFreqB, 0.0},
          {VellReverb::kParamWidth, 0.0}},
         basinFigure},
    };
    for (const DecayCase& c : cases) {
        for (const double rate : {44100.0, 96000.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            VellReverb reverb(0);
            const std::vector<double> params = wetOnly(reverb, c.type, c.knobs);
            // A first short run sets the engine's figures.
            impulseEnergy(reverb, params, rate, 64);
            const double expected = c.figure(reverb, rate);
            ASSERT_GT(expected, 0.1 * rate);
            ASSERT_LT(expected, 4.0 * rate);
            const std::vector<double> energy =
                impulseEnergy(reverb, params, rate, static_cast<int32_t>(0.8 * expected));
            const double measured = rt60Samples(energy);
            EXPECT_NEAR(measured / expected, 1.0, 0.25)
                << "measured " << measured / rate << " s, expected " << expected / rate << " s";
        }
    }
}

TEST(ReverbDecay, NitrousAtFullFeedbackSustainsWithoutGrowing)
{
    struct Case
    {
        double diffusion, mode, depth;
    };
    for (const Case c : {Case{0.7, 0.7, 0.2}, Case{0.0, 0.0, 1.0}, Case{1.0, 1.0, 0.0}}) {
        SCOPED_TRACE("diffusion " + std::to_string(c.diffusion) + " mode " + std::to_string(c.mode));
        VellReverb reverb(0);
        const std::vector<double> params = wetOnly(reverb, VellReverb::kAbyss,
                                                   {{VellReverb::kParamDelay, 1.0},
                                                    {VellReverb::kParamFreqC, c.diffusion},
                                                    {VellReverb::kParamMode, c.mode},
                                                    {VellReverb::kParamWidth, c.depth},
                                                    {VellReverb::kParamFreq, 0.0},
                                                    {VellReverb::kParamFreqB, 0.0}});
        effect_test::settle(reverb, params, 48000);
        const int32_t n = 4 * 48000;
        std::vector<float> l = effect_test::noise(n, 3), r = effect_test::noise(n, 4);
        for (int32_t i = 4800; i < n; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = 0.0f;
        effect_test::render(reverb, l, r, params);
        const auto energyOf = [&](int32_t from) {
            double e = 0.0;
            for (int32_t i = from; i < from + 24000; ++i)
                e += static_cast<double>(l[static_cast<size_t>(i)]) * l[static_cast<size_t>(i)] +
                     static_cast<double>(r[static_cast<size_t>(i)]) * r[static_cast<size_t>(i)];
            return e;
        };
        const double early = energyOf(24000), late = energyOf(n - 24000);
        const auto peakFrom = [&](int32_t from, int32_t to) {
            float peak = 0.0f;
            for (int32_t i = from; i < to; ++i)
                peak = std::max(
                    {peak, std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])});
            return peak;
        };
        // The noise burst peaks at 1; diffusion may pile echoes up, but never without bound.
        const float peak = peakFrom(0, n);
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(peak, 8.0f);
        EXPECT_LE(peakFrom(n - 24000, n), peakFrom(24000, 48000) * 1.05f);
        EXPECT_LE(late, early * 1.05);
    }
}
