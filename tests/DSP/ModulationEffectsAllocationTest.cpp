// The modulation and delay effects make no heap call on the audio path: each in a rack with every
// parameter automated (NaN and out-of-range values included), linked delay times reported, note
// starts restarting the modulators, and the band-limited resampler both ways.
#include "AllocationCounter.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellDelay.h"
#include "source/DSP/Resampling/BandlimitedResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct CountingOutput final : FXParamOutput
{
    void effectParamChanged(VellFX& /*effect*/, int32_t /*index*/) override { ++calls; }
    int64_t calls = 0;
};

}  // namespace

TEST(EffectsAllocation, ModulationEffectsWithEveryParameterAutomated)
{
    // The order matters: the modules are appended one after another, so kFXDelay ends up as entry
    // 3, which the loop below fetches as rack.module(3). A type added before it would aim the
    // delay parameters at another effect.
    const int32_t types[] = {kFXFlanger, kFXPhaser, kFXChorus, kFXDelay, kFXHyperD, kFXBode};
    std::vector<VellModule*> modules;
    FXRack rack(0);
    std::mt19937_64 generator(9);
    rack.setRandomGenerator(&generator);
    CountingOutput output;
    rack.setParamOutput(&output);
    rack.setSampleRate(48000.0);
    for (const int32_t type : types) {
        auto module = rack.createModule(type, rack.entryCount(), nullptr);
        ASSERT_NE(module, nullptr) << type;
        rack.insertModule(std::move(module), type, rack.entryCount(), modules);
    }
    FXProcessContext context;
    context.sampleRate = 48000.0;
    uint32_t seed = 5;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 8000; ++i) {
            if (i % 16 == 0)
                for (int32_t e = 0; e < rack.entryCount(); ++e) {
                    VellFX* m = rack.module(e);
                    for (int32_t p = 1; p < m->numParams(); ++p) {
                        seed = seed * 1664525u + 1013904223u;
                        // The top 24 bits of the seed give a fraction in [0, 1), stretched to
                        // [-0.1, 1.1), so about one value in six is out of range. With seed >> 8
                        // at 0 the value is -0.1.
                        double v = static_cast<double>(seed >> 8) / 16777216.0 * 1.2 - 0.1;
                        if (seed % 97 == 0)
                            v = std::numeric_limits<double>::quiet_NaN();
                        // Written straight into the array, not through setParamNormalized, so NaN
                        // and out-of-range values are stored as they are.
                        m->valuesData[p] = v;
                    }
                }
            if (i % 500 == 0)
                rack.retriggerAtNoteStart();
            // Host automation of a linked delay time: the partner follows and is reported.
            if (i % 64 == 0) {
                VellFX* delay = rack.module(3);
                // The sweep above also runs on this sample, since 64 is a multiple of 16, and may
                // have overwritten the link, so it is switched on again before the times are set.
                delay->setParamNormalized(VellDelay::kParamLink, 1.0, 0);
                delay->setParamNormalized(VellDelay::kParamTimeL, (i % 1000) / 1000.0, 0);
                delay->setParamNormalized(VellDelay::kParamOffsetR, (i % 700) / 700.0, 0);
            }
            // 24000 samples to a beat at 48000 Hz, which is 120 beats per minute.
            context.beatPosition += 1.0 / 24000.0;
            context.swungBeatPosition = context.beatPosition;
            float l = static_cast<float>(std::sin(0.01 * i));
            float r = -l;
            rack.process(&l, &r, context, nullptr);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    });
    // With no report at all, the run would say nothing about the notification path.
    EXPECT_GT(output.calls, 0);
}

TEST(EffectsAllocation, ResamplerBothWays)
{
    BandlimitedResampler down, up;
    float y = 0.0f, z = 0.0f;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 4000; ++i) {
            const auto x = static_cast<float>(std::sin(0.03 * i));
            int32_t consumed = 0;
            // The two ratios are reciprocals, about 0.62 and 1.61, and y carries the output of the
            // first stage into the second.
            down.process(29761.0 / 48000.0, &x, 1, consumed, y);
            consumed = 0;
            up.process(48000.0 / 29761.0, &y, 1, consumed, z);
        }
    });
    EXPECT_TRUE(std::isfinite(z));
}
