// The modulation and delay effects make no heap call on the audio path: each in a rack with every
// parameter automated (NaN and out-of-range values included).
#include "AllocationCounter.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(EffectsAllocation, ModulationEffectsWithEveryParameterAutomated)
{
    const int32_t types[] = {kFXFlanger, kFXPhaser, kFXChorus, kFXDelay};
    std::vector<VellModule*> modules;
    FXRack rack(0);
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
                        double v = static_cast<double>(seed >> 8) / 16777216.0 * 1.2 - 0.1;
                        if (seed % 97 == 0)
                            v = std::numeric_limits<double>::quiet_NaN();
                        m->valuesData[p] = v;
                    }
                }
            context.beatPosition += 1.0 / 24000.0;
            context.swungBeatPosition = context.beatPosition;
            float l = static_cast<float>(std::sin(0.01 * i));
            float r = -l;
            rack.process(&l, &r, context, nullptr);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    });
}
