// The reverb makes no heap call on the audio path: in a rack at 48 and 32 kHz, every parameter
// automated (NaN and out-of-range values included) and the type switched through all five
// engines.
#include "AllocationCounter.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(EffectsAllocation, ReverbWithTypeSwitches)
{
    for (const double rate : {48000.0, 32000.0}) {
        std::vector<VellModule*> modules;
        FXRack rack(0);
        rack.setSampleRate(rate);
        rack.insertModule(rack.createModule(kFXReverb, 0, nullptr), kFXReverb, 0, modules);
        VellFX* reverb = rack.module(0);
        ASSERT_NE(reverb, nullptr);
        FXProcessContext context;
        context.sampleRate = rate;
        uint32_t seed = 11;
        EXPECT_NO_HEAP_CALLS([&] {
            for (int i = 0; i < 6000; ++i) {
                if (i % 16 == 0)
                    for (int32_t p = 1; p < VellReverb::kParamType; ++p) {
                        seed = seed * 1664525u + 1013904223u;
                        double v = static_cast<double>(seed >> 8) / 16777216.0 * 1.2 - 0.1;
                        if (seed % 89 == 0)
                            v = std::numeric_limits<double>::quiet_NaN();
                        reverb->valuesData[p] = v;
                    }
                // Through every type, and the pre-delay into sync now and then.
                if (i % 1000 == 0)
                    reverb->valuesData[VellReverb::kParamType] = (i / 1000 % 5) / 4.0;
                context.tempo = 60.0 + (i % 3000) / 20.0;
                float l = static_cast<float>(std::sin(0.01 * i));
                float r = -l;
                rack.process(&l, &r, context, nullptr);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
            }
        });
    }
}
