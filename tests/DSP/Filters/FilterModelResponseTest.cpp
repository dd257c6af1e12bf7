// Frequency responses of the filter models from their impulse responses: the models at 48 kHz
// and the filter module's display path at 80 kHz.
#include "FilterSpectrum.h"

#include "source/DSP/Filters/FilterModelFactory.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Filters/VellFilterResonantBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

// The cutoff pitch of a frequency at the 440 Hz reference.
double pitchOf(double hz)
{
    return (std::log2(hz / 440.0) + 5.75) / 10.666666666666666;
}

// How a response is rendered: a model at 48 kHz, or the module's display path at 80 kHz.
enum class Path
{
    Model,
    Knobs
};
constexpr Path kPaths[] = {Path::Model, Path::Knobs};
constexpr double kKnobsRate = 80000.0;

FilterSpectrum responseThroughKnobs(int type, double pitch, double resonance, double var, double tuning)
{
    VellFilter filter(0, "FXFilter");
    filter.setSampleRate(static_cast<float>(kKnobsRate));
    filter.setTuningReference(tuning);
    FilterKnobs knobs;
    knobs.type = type;
    knobs.cutoff = pitch;
    knobs.resonance = resonance;
    knobs.var = var;
    return FilterSpectrum([&](float* b, int n) { filter.processWithKnobs(knobs, b, n, false); }, kKnobsRate);
}

FilterSpectrum responseOf(int type, double hz, double resonance = 0.0, double var = 0.0, double rate = kRate,
                          double tuning = 440.0, Path path = Path::Model)
{
    if (path == Path::Knobs)
        return responseThroughKnobs(type, pitchOf(hz), resonance, var, tuning);
    std::unique_ptr<VellFilterBase> model = makeFilterModel(type);
    model->setSampleRate(static_cast<float>(rate));
    model->setTuningReference(tuning);
    FilterSettings s;
    s.type = type;
    s.cutoff = pitchOf(hz);
    s.resonance = resonance;
    s.var = var;
    model->setCoefficients(s);
    return FilterSpectrum([&](float* b, int n) { model->process(b, n); }, rate);
}

enum class Check
{
    LowPass,   // flat at 100 Hz, the slope's attenuation at 10 kHz
    HighPass,  // flat at 10 kHz, the slope's attenuation at 100 Hz
    BandPeak,  // unity peak within 5 % of the cutoff
    PeakGain,  // the Var gain at the cutoff
    Notch      // at least 30 dB deep at the cutoff
};

struct ResponseCase
{
    int type;
    Check check;
    double slopeDb;
    double var;
};

}  // namespace

TEST(FilterModelResponse, FamiliesAtOneKilohertz)
{
    const ResponseCase cases[] = {
        {0, Check::LowPass, 20, 0},  {1, Check::LowPass, 40, 0},   {2, Check::LowPass, 60, 0},
        {3, Check::LowPass, 80, 0},  {4, Check::LowPass, 20, 0},   {5, Check::LowPass, 40, 0},
        {6, Check::LowPass, 60, 0},  {7, Check::LowPass, 80, 0},   {8, Check::HighPass, 20, 0},
        {9, Check::HighPass, 40, 0}, {10, Check::HighPass, 60, 0}, {11, Check::HighPass, 80, 0},
        {12, Check::BandPeak, 0, 0}, {13, Check::BandPeak, 0, 0},  {12, Check::BandPeak, 0, 1},
        {14, Check::PeakGain, 0, 0}, {15, Check::PeakGain, 0, 0},  {14, Check::PeakGain, 0, 0.7},
        {15, Check::PeakGain, 0, 1}, {16, Check::Notch, 0, 0},     {17, Check::Notch, 0, 0},
        {16, Check::Notch, 0, 1},
    };
    for (const Path path : kPaths)
        for (const ResponseCase& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " var " + std::to_string(c.var) + " path " +
                         std::to_string(static_cast<int>(path)));
            const FilterSpectrum r = responseOf(c.type, 1000.0, 0.0, c.var, kRate, 440.0, path);
            switch (c.check) {
            case Check::LowPass:
                EXPECT_NEAR(r.dbAt(100.0), 0.0, 1.0);
                EXPECT_NEAR(r.dbAt(10000.0), -c.slopeDb, 6.0);
                break;
            case Check::HighPass:
                EXPECT_NEAR(r.dbAt(10000.0), 0.0, 1.0);
                EXPECT_NEAR(r.dbAt(100.0), -c.slopeDb, 6.0);
                break;
            case Check::BandPeak:
                EXPECT_NEAR(r.peakHz(200.0, 5000.0), 1000.0, 50.0);
                EXPECT_NEAR(r.dbAt(1000.0), 0.0, 0.5);
                break;
            case Check::PeakGain:
                EXPECT_NEAR(r.dbAt(r.peakHz(200.0, 5000.0)), VellFilterResonantBand::peakGainDb(c.var), 0.5);
                EXPECT_NEAR(r.peakHz(200.0, 5000.0), 1000.0, 50.0);
                EXPECT_NEAR(r.dbAt(20.0), 0.0, 0.5);
                break;
            case Check::Notch:
                EXPECT_LT(r.minDb(900.0, 1100.0), -30.0);
                EXPECT_NEAR(r.dbAt(100.0), 0.0, 1.0);
                break;
            }
        }
}

// The second-order low-pass reaches its design level (-3 dB) at the cutoff the pitch names, over
// the pitch range and for another tuning reference.
TEST(FilterModelResponse, LowPassCornerFollowsThePitch)
{
    for (const Path path : kPaths)
        for (const double tuning : {440.0, 432.0}) {
            for (double e = 0.2; e <= 1.0001; e += 0.1) {
                SCOPED_TRACE("pitch " + std::to_string(e) + " reference " + std::to_string(tuning) +
                             " path " + std::to_string(static_cast<int>(path)));
                const double expected = tuning * std::exp2(10.666666666666666 * e - 5.75);
                if (path == Path::Knobs) {
                    const FilterSpectrum r = responseThroughKnobs(5, e, 0.0, 0.0, tuning);
                    EXPECT_NEAR(r.fallsThroughHz(5.0, -3.0103) / expected, 1.0, 0.03);
                    continue;
                }
                std::unique_ptr<VellFilterBase> model = makeFilterModel(5);
                model->setTuningReference(tuning);
                FilterSettings s;
                s.type = 5;
                s.cutoff = e;
                model->setCoefficients(s);
                const FilterSpectrum r([&](float* b, int n) { model->process(b, n); }, kRate);
                EXPECT_NEAR(r.fallsThroughHz(5.0, -3.0103) / expected, 1.0, 0.03);
            }
        }
    EXPECT_NEAR(1200.0 * std::log2(cutoffPitchToHz(0.5, 432.0) / cutoffPitchToHz(0.5, 440.0)), -31.77, 0.05);
}

// Resonance raises a peak near the cutoff in every resonant family.
TEST(FilterModelResponse, ResonanceRaisesAPeakAtTheCutoff)
{
    for (const int type : {1, 3, 5, 7, 9, 11}) {
        SCOPED_TRACE("type " + std::to_string(type));
        const FilterSpectrum r = responseOf(type, 1000.0, 0.8);
        EXPECT_GT(r.dbAt(r.peakHz(500.0, 2000.0)), 3.0);
        EXPECT_NEAR(r.peakHz(500.0, 2000.0), 1000.0, 150.0);
    }
}

TEST(FilterModelResponse, FactoryGivesModelsForTheTypesThatHaveOne)
{
    for (int type = -2; type < 110; ++type) {
        const bool built = type >= 0 && type <= 106;
        EXPECT_EQ(makeFilterModel(type) != nullptr, built) << type;
        EXPECT_EQ(filterTypeHasModel(type), built) << type;
    }
}

// A rate or reference that is not finite and positive is ignored.
TEST(FilterModelResponse, BadRatesAreIgnored)
{
    std::unique_ptr<VellFilterBase> model = makeFilterModel(5);
    model->setSampleRate(96000.0f);
    for (const float bad : {0.0f, -1.0f, NAN, INFINITY})
        model->setSampleRate(bad);
    model->setTuningReference(NAN);
    EXPECT_EQ(model->getSampleRate(), 96000.0f);
    EXPECT_EQ(model->getTuningReference(), 440.0);
    FilterSettings s;
    s.cutoff = NAN;
    s.resonance = NAN;
    model->setCoefficients(s);
    float buffer[64] = {1.0f};
    model->process(buffer, 64);
    for (const float v : buffer)
        EXPECT_TRUE(std::isfinite(v));
}

// Every model's two-lane run gives the samples of two separate runs, each lane with its own
// settings and state: a hot saw with drive into the left lane, clicks into the right, within
// -120 dB of the single-lane loops (the per-sample models keep their order of operations).
TEST(FilterModelResponse, TwoLaneKernelMatchesTwoSingleRuns)
{
    for (int type = 0; type <= 106; ++type) {
        std::unique_ptr<VellFilterBase> pairL = makeFilterModel(type), pairR = makeFilterModel(type);
        std::unique_ptr<VellFilterBase> soloL = makeFilterModel(type), soloR = makeFilterModel(type);
        if (!pairL)
            continue;
        SCOPED_TRACE("type " + std::to_string(type));
        FilterSettings left, right;
        left.type = right.type = type;
        left.cutoff = 0.55;
        right.cutoff = 0.7;
        left.resonance = 0.9;
        right.resonance = 0.3;
        left.drive = 0.8;
        left.var = 0.6;
        right.var = 0.25;
        for (VellFilterBase* model : {pairL.get(), pairR.get(), soloL.get(), soloR.get()})
            model->setSampleRate(48000.0f);
        pairL->setCoefficients(left);
        soloL->setCoefficients(left);
        pairR->setCoefficients(right);
        soloR->setCoefficients(right);
        std::vector<float> l(2048), r(2048);
        for (size_t i = 0; i < l.size(); ++i) {
            const double saw = std::fmod(static_cast<double>(i) * 110.0 / 48000.0, 1.0);
            l[i] = static_cast<float>(1.5 * (2.0 * saw - 1.0));
            r[i] = i % 64 == 0 ? 1.0f : 0.0f;
        }
        std::vector<float> expectedL = l, expectedR = r;
        for (size_t i = 0; i < l.size(); i += 128) {
            pairL->processPair(*pairR, &l[i], &r[i], 128);
            soloL->process(&expectedL[i], 128);
            soloR->process(&expectedR[i], 128);
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(l[i], expectedL[i], 1e-6f * std::max(1.0f, std::fabs(expectedL[i]))) << i;
            ASSERT_NEAR(r[i], expectedR[i], 1e-6f * std::max(1.0f, std::fabs(expectedR[i]))) << i;
        }
    }
}
