// The reverb makes no heap call on the audio path: in a rack at 48 and 32 kHz, every parameter
// automated (NaN and out-of-range values included) and the type switched through all five
// engines; and the zero-latency convolver processing and committing a prepared impulse.
#include "AllocationCounter.h"

#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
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

// A zero-latency convolver processes and commits a prepared impulse without heap calls (the
// preparation and the prepared spectra's release happen off the audio path).
TEST(EffectsAllocation, ConvolverProcessesAndCommitsPreparedImpulses)
{
    for (const int32_t length : {100, 1000, 20000}) {
        std::vector<float> a(static_cast<size_t>(length) + 16384, 0.0f), b(a.size(), 0.0f);
        for (int32_t i = 0; i < length; ++i) {
            a[static_cast<size_t>(i)] =
                std::sin(0.1f * static_cast<float>(i)) / (1.0f + static_cast<float>(i));
            b[static_cast<size_t>(i)] =
                std::cos(0.2f * static_cast<float>(i)) / (1.0f + static_cast<float>(i));
        }
        const std::unique_ptr<PFFFTConvolver> convolver = createZeroLatencyConvolver(length);
        convolver->setImpulse(a.data(), length);
        std::function<void()> commit = convolver->prepareImpulse(b.data(), length);
        EXPECT_NO_HEAP_CALLS([&] {
            for (int i = 0; i < 3 * length; ++i) {
                if (i == length)
                    commit();
                const float y = convolver->process(std::sin(0.01f * static_cast<float>(i)));
                ASSERT_TRUE(std::isfinite(y));
            }
        });
    }
}
