// Every filter model, driven hard with white noise at random knob settings, stays finite and
// bounded and falls silent after its input does.
#include "source/DSP/Filters/FilterModelFactory.h"
#include "source/DSP/Filters/FilterTypeInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 256;

// What one sweep measured: peak covers only the noise part, while finite covers the noise and the
// silent tail.
struct SweepResult
{
    float peak = 0.0f;
    bool finite = true;
    double secondsToSilence = 0.0;  // negative when the output never fell below 1e-6 in 2 s
};

// Feeds 16 blocks (4096 samples) of noise, then zeros until a whole block stays under 1e-6 or
// about two seconds pass. The caller sets up and resets the model first; the generator advances,
// so successive sweeps get different noise.
SweepResult sweep(VellFilterBase& model, std::mt19937& random, float rate)
{
    SweepResult result;
    std::normal_distribution<float> noise(0.0f, 4.0f);  // +12 dB
    float block[kBlock];
    for (int b = 0; b < 16; ++b) {
        for (float& v : block)
            v = noise(random);
        model.process(block, kBlock);
        // Finiteness needs its own flag: std::max keeps its first argument when the second is NaN,
        // so a NaN would not show in peak.
        for (const float v : block) {
            result.finite = result.finite && std::isfinite(v);
            result.peak = std::max(result.peak, std::fabs(v));
        }
    }
    // Two seconds in samples, rounded up to whole blocks by the loop: at 44.1 kHz 88200 samples
    // take 345 blocks.
    const int limit = static_cast<int>(2.0f * rate);
    for (int done = 0; done < limit; done += kBlock) {
        std::fill(block, block + kBlock, 0.0f);
        model.process(block, kBlock);
        float blockPeak = 0.0f;
        for (const float v : block) {
            result.finite = result.finite && std::isfinite(v);
            blockPeak = std::max(blockPeak, std::fabs(v));
        }
        if (blockPeak < 1.0e-6f) {
            // Counts to the end of the quiet block, so the shortest result is one block, about 5.8
            // ms at 44.1 kHz, and can't be mistaken for the -1 of a tail that never settles.
            result.secondsToSilence = (done + kBlock) / static_cast<double>(rate);
            return result;
        }
    }
    result.secondsToSilence = -1.0;
    return result;
}

}  // namespace

TEST(FilterStability, EveryModelStaysBoundedAndDecays)
{
    // The fixed seed makes runs repeatable. Settings and noise draw from this one generator, so
    // adding or removing a case changes the values every later case gets.
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int type = 0; type < kNumFilterTypes; ++type) {
        // The factory gives null for a type without a model, and the pointer is dereferenced
        // below.
        if (!filterTypeHasModel(type))
            continue;
        std::unique_ptr<VellFilterBase> model = makeFilterModel(type);
        // The shelves and the bell boost by up to 24 dB (16 times) by design: full-scale noise
        // may come out that much louder.
        const bool boosts = type >= 71 && type <= 75;
        const float bound = boosts ? 40.0f : 16.0f;
        for (const float rate : {44100.0f, 96000.0f, 192000.0f})
            for (const double resonance : {0.0, 0.5, 0.9, 1.0})
                for (const double drive : {0.0, 1.0})
                    for (const bool clean : {false, true}) {
                        // The drive stage is shared: past the standard types, two of its four
                        // settings are enough.
                        if (type > 17 && clean != (drive > 0.0))
                            continue;
                        // Types up to 17 get here 48 times (3 rates, 4 resonances, 2 drives, clean
                        // on and off), later types 24 times: drive 0 without clean and drive 1
                        // with it.
                        FilterSettings s;
                        s.type = type;
                        s.cutoff = unit(random) * kMaxCutoffPitch;
                        s.resonance = resonance;
                        s.var = unit(random);
                        s.drive = drive;
                        // One model serves all cases of its type, so everything is set again and
                        // reset() comes last, right before the sweep, to keep the previous case's
                        // ringing out of this one.
                        model->setSampleRate(rate);
                        model->setCleanDrive(clean);
                        model->setCoefficients(s);
                        model->reset();
                        const SweepResult r = sweep(*model, random, rate);
                        // Cutoff and Var are random, so the message has to carry them for a
                        // failing case to be identified.
                        const std::string where =
                            std::string(getFilterTypeInfo(type).enumName) + " at " + std::to_string(rate) +
                            " Hz, cutoff " + std::to_string(s.cutoff) + ", resonance " +
                            std::to_string(resonance) + ", var " + std::to_string(s.var) + ", drive " +
                            std::to_string(drive) + (clean ? ", clean" : "");
                        EXPECT_TRUE(r.finite) << where;
                        EXPECT_LT(r.peak, bound) << where;
                        // At resonance 1.0 only finiteness and the bound are required; a tail that
                        // rings past the two seconds is accepted there.
                        if (resonance <= 0.9) {
                            EXPECT_GE(r.secondsToSilence, 0.0) << where;
                        }
                    }
    }
}

// At the ends of the cutoff range with full resonance and Var at either end, every model stays
// finite and bounded.
TEST(FilterStability, CutoffExtremesAtFullResonanceStayBounded)
{
    // Only the noise is random in this test; the settings are the eight combinations of two rates,
    // two cutoffs and two Var values.
    std::mt19937 random(77);
    for (int type = 0; type < kNumFilterTypes; ++type) {
        if (!filterTypeHasModel(type))
            continue;
        std::unique_ptr<VellFilterBase> model = makeFilterModel(type);
        // Same limits as in the random sweep, with the higher one for the boosting types.
        const float bound = type >= 71 && type <= 75 ? 40.0f : 16.0f;
        for (const float rate : {44100.0f, 192000.0f})
            for (const double cutoff : {0.0, kMaxCutoffPitch})
                for (const double var : {0.0, 1.0}) {
                    // Drive isn't set here, so it keeps the default of FilterSettings.
                    FilterSettings s;
                    s.type = type;
                    s.cutoff = cutoff;
                    s.resonance = 1.0;
                    s.var = var;
                    model->setSampleRate(rate);
                    model->setCoefficients(s);
                    model->reset();
                    // The time to silence is left unchecked at full resonance, but the silent part
                    // still counts towards finite.
                    const SweepResult r = sweep(*model, random, rate);
                    const std::string where = std::string(getFilterTypeInfo(type).enumName) + " at " +
                                              std::to_string(rate) + " Hz, cutoff " + std::to_string(cutoff) +
                                              ", var " + std::to_string(var);
                    EXPECT_TRUE(r.finite) << where;
                    EXPECT_LT(r.peak, bound) << where;
                }
    }
}
