// The delay-line types: comb and flanger peaks and notches at multiples of the cutoff, the comb
// bank's four combs, their decay after the input stops, and reads that stay inside the lines at
// every extreme of the knobs.
#include "FilterTestSupport.h"

#include "source/DSP/Filters/VellFilterComb.h"
#include "source/DSP/Filters/VellFilterCombBank.h"
#include "source/DSP/Filters/VellFilterReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct CombCase
{
    int type;
    bool peaks;     // peaks at multiples of f, else notches or dips
    int harmonics;  // how many multiples of f are checked
};

// Feeds white noise for 0.25 s, then silence; the seconds until the output stays below `level`.
double secondsToFallBelow(VellFilterBase& model, double rate, float level, double limitSeconds)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> block(256);
    for (int done = 0; done < rate / 4; done += 256) {
        for (float& v : block)
            v = noise(random);
        model.process(block.data(), 256);
    }
    double lastLoud = 0.0;
    const int limit = static_cast<int>(limitSeconds * rate);
    for (int done = 0; done < limit; done += 256) {
        std::fill(block.begin(), block.end(), 0.0f);
        model.process(block.data(), 256);
        for (int i = 0; i < 256; ++i)
            if (std::fabs(block[i]) >= level)
                lastLoud = (done + i + 1) / rate;
    }
    return lastLoud;
}

}  // namespace

TEST(FilterDelayModels, CombsAndFlangersPeakOrNotchAtMultiplesOfTheCutoff)
{
    std::vector<CombCase> cases;
    for (int type = 39; type <= 54; ++type)
        cases.push_back({type, type % 2 == 1, 3});
    for (const int type : {90, 92, 104})
        cases.push_back({type, true, 3});
    // A band-pass in the loop turns the phase of the upper multiples: the first peak is checked.
    cases.push_back({91, true, 1});
    for (const double rate : {44100.0, 96000.0})
        for (const double hz : {200.0, 1000.0, 3000.0})
            for (const CombCase& c : cases) {
                SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(hz) + " Hz, rate " +
                             std::to_string(rate));
                const FilterSpectrum r = spectrumOf(knobsAt(c.type, hz, 0.8, c.type == 91 ? 1.0 : 0.3), rate);
                for (int k = 1; k <= c.harmonics; ++k) {
                    const double target = k * hz;
                    const double window = 0.2 * hz;
                    double found = r.peakHz(target - window, target + window);
                    if (!c.peaks) {
                        const FilterSpectrum& s = r;
                        double lowest = 1e9;
                        for (double f = target - window; f <= target + window;
                             f += rate / FilterSpectrum::kSize)
                            if (s.dbAt(f) < lowest) {
                                lowest = s.dbAt(f);
                                found = f;
                            }
                    }
                    EXPECT_NEAR(found / target, 1.0, 0.02) << "multiple " << k;
                }
            }
}

TEST(FilterDelayModels, CombBankPeaksAtItsFourRatios)
{
    for (const double rate : {44100.0, 96000.0}) {
        const FilterSpectrum r = spectrumOf(knobsAt(80, 300.0, 0.9, 0.5), rate);
        for (int comb = 0; comb < VellFilterCombBank::kCombs; ++comb) {
            const double target = 300.0 * VellFilterCombBank::ratio(comb, 0.5);
            EXPECT_NEAR(r.peakHz(target * 0.9, target * 1.1) / target, 1.0, 0.02) << target;
        }
    }
    EXPECT_DOUBLE_EQ(VellFilterCombBank::ratio(3, 0.5), 3.0);
    EXPECT_DOUBLE_EQ(VellFilterCombBank::ratio(3, 0.0), 1.0);
}

// The combs and the reverb fall below 1e-6 within their design decay time after the input stops.
TEST(FilterDelayModels, CombsAndReverbFallSilentWithinTheirDecayTime)
{
    const double rate = 48000.0;
    for (const int type : {39, 40, 45, 47, 50, 90, 93, 104})
        for (const double hz : {60.0, 500.0, 4000.0})
            for (const double resonance : {0.5, 1.0}) {
                SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(hz) +
                             " Hz, resonance " + std::to_string(resonance));
                std::unique_ptr<VellFilterBase> model = modelFor(knobsAt(type, hz, resonance, 0.5), rate);
                const double design = dynamic_cast<VellFilterComb&>(*model).decaySeconds();
                EXPECT_LE(secondsToFallBelow(*model, rate, 1.0e-6f, design + 1.0), design);
            }
    for (const int type : {80})
        for (const double resonance : {0.5, 1.0}) {
            std::unique_ptr<VellFilterBase> model = modelFor(knobsAt(type, 300.0, resonance, 0.5), rate);
            const double design = dynamic_cast<VellFilterCombBank&>(*model).decaySeconds();
            EXPECT_LE(secondsToFallBelow(*model, rate, 1.0e-6f, design + 1.0), design) << resonance;
        }
    for (const double resonance : {0.0, 0.5, 1.0})
        for (const double var : {0.0, 1.0}) {
            std::unique_ptr<VellFilterBase> model = modelFor(knobsAt(82, 5000.0, resonance, var), rate);
            const double design = VellFilterReverb::decaySeconds(resonance);
            EXPECT_LE(secondsToFallBelow(*model, rate, 1.0e-6f, design + 1.0), design)
                << resonance << " " << var;
        }
}

// At the lowest cutoff with the tuning half an octave down (a stereo spread at its widest), full
// resonance and every Var, and at the highest with it half an octave up, every read stays inside
// its line (the lines assert it in checked builds) and the output stays finite.
TEST(FilterDelayModels, ReadsStayInsideTheLinesAtTheExtremes)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> block(512);
    for (int type = 39; type <= 106; ++type) {
        if (!filterTypeHasModel(type))
            continue;
        std::unique_ptr<VellFilterBase> model = makeFilterModel(type);
        for (const float rate : {44100.0f, 192000.0f})
            for (const double spread : {-0.5, 0.5})
                for (const double var : {0.0, 0.5, 1.0}) {
                    FilterSettings s;
                    s.type = type;
                    s.cutoff = spread < 0.0 ? 0.0 : kMaxCutoffPitch;
                    s.resonance = 1.0;
                    s.var = var;
                    s.drive = 1.0;
                    model->setSampleRate(rate);
                    model->setTuningReference(440.0 * std::exp2(spread));
                    model->setCoefficients(s);
                    for (int b = 0; b < 4; ++b) {
                        for (float& v : block)
                            v = noise(random);
                        model->process(block.data(), static_cast<int>(block.size()));
                        for (const float v : block)
                            ASSERT_TRUE(std::isfinite(v)) << type;
                    }
                }
    }
}
