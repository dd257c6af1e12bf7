// The glides of stepped parameter changes: what the listener hears sample by sample.
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/Smoothing/ParamGlideList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps every value it is told.
class HeardValues final : public VellParamListener
{
public:
    void paramChanged(ModuleParam*, double normalized) override { values.push_back(normalized); }
    std::vector<double> values;
};

// A parameter at `value` whose listener heard it; then stepped to `target`.
void step(ModuleParam& p, double target)
{
    p.normalized = target;
    if (p.listener)
        p.listener->paramChanged(&p, target);
}

}  // namespace

// Steps every 16 samples into glides of 20: after the first few steps the heard value climbs by one
// even amount per sample, the staircase's own slope, with no trace of its pace.
TEST(ParamGlideList, StepsAtASteadyPaceBlendIntoOneSlope)
{
    HeardValues heard;
    ModuleParam p;
    p.listener = &heard;
    ParamGlideList glides;
    glides.reserve(4);
    glides.setLength(20);
    for (int32_t k = 1; k <= 40; ++k) {
        const double before = p.notified;
        step(p, 0.01 * k);
        glides.start(p, before);
        for (int32_t s = 0; s < 16; ++s)
            glides.step();
    }
    const std::vector<double>& v = heard.values;
    // The last 20 steps' samples: only the glides' values (two notices per step are not samples).
    std::vector<double> samples;
    for (size_t i = 0; i < v.size(); ++i)
        if (i % 18 >= 2)
            samples.push_back(v[i]);
    for (size_t i = samples.size() - 320; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i] - samples[i - 1], 0.01 / 16.0, 1e-9) << i;
}

// The glide's ends and the ways it stops: a full glide lands exactly on its target after `length`
// samples; a step to where the value is starts none; a target replaced by other means (a load)
// lands at once; a host ramp stops the glide where it is; the reset lands every glide.
TEST(ParamGlideList, LandsStopsAndJumps)
{
    HeardValues heard;
    ModuleParam a, b;
    a.listener = b.listener = &heard;
    ParamGlideList glides;
    glides.reserve(2);
    glides.setSampleRate(48000.0);
    ASSERT_EQ(glides.length(), 960);

    step(a, 1.0);
    glides.start(a, 0.0);
    EXPECT_EQ(heard.values.back(), 0.0);
    for (int32_t s = 0; s < 959; ++s)
        glides.step();
    EXPECT_TRUE(glides.gliding(a));
    EXPECT_NEAR(heard.values.back(), 959.0 / 960.0, 1e-12);
    glides.step();
    EXPECT_FALSE(glides.gliding(a));
    EXPECT_EQ(heard.values.back(), 1.0);
    EXPECT_EQ(a.notified, 1.0);

    glides.start(a, 1.0);
    EXPECT_TRUE(glides.empty());

    step(a, 0.0);
    glides.start(a, 1.0);
    a.normalized = 0.25;  // a preset load
    glides.step();
    EXPECT_TRUE(glides.empty());
    EXPECT_EQ(heard.values.back(), 0.25);

    step(a, 0.5);
    glides.start(a, 0.25);
    glides.step();
    step(a, 0.3);  // a ramp's sample, heard as it is
    glides.stop(a);
    glides.step();
    EXPECT_TRUE(glides.empty());
    EXPECT_EQ(heard.values.back(), 0.3);

    step(a, 0.9);
    glides.start(a, 0.3);
    step(b, 0.1);
    glides.start(b, 0.6);
    glides.step();
    EXPECT_EQ(glides.size(), 2u);
    glides.jumpAll();
    EXPECT_TRUE(glides.empty());
    EXPECT_EQ(a.notified, 0.9);
    EXPECT_EQ(b.notified, 0.1);
}
