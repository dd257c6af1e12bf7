// The reverb makes no heap call on the audio path: in a rack at 48 and 32 kHz, every parameter
// automated (NaN and out-of-range values included) and the type switched through all five
// engines; the zero-latency convolver processing and committing a prepared impulse; and the
// convolution effect while its worker rebuilds and hands over impulses.
#include "AllocationCounter.h"

#include "source/DSP/Effects/Convolution/PFFFTConvolver.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Effects/VellReverb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <thread>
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

// The worker builds impulses on its own thread (where it may allocate); the audio thread takes
// each from the mailbox and commits it with no heap call, no free and no lock.
TEST(EffectsAllocation, ConvolutionEffectWhileTheWorkerSwapsImpulses)
{
    std::vector<VellModule*> modules;
    FXRack rack(0);
    rack.setSampleRate(48000.0);
    rack.insertModule(rack.createModule(kFXConv, 0, nullptr), kFXConv, 0, modules);
    auto* conv = static_cast<VellConv*>(rack.module(0));
    ASSERT_NE(conv, nullptr);
    std::vector<float> pulse(2000, 0.0f);
    pulse[100] = 1.0f;
    ASSERT_TRUE(conv->installImpulse({pulse, pulse}, 48000.0f));
    ASSERT_TRUE(conv->workerRunning());
    conv->valuesData[VellConv::kParamWet] = 1.0;
    conv->valuesData[VellConv::kParamIpTrim] = 1.0;
    FXProcessContext context;
    context.sampleRate = 48000.0;
    // Where the click of each block comes back: 101 samples at Size 0.5, 501 at Size 1.
    std::vector<int32_t> echoes(200, -1);
    EXPECT_REALTIME_SAFE([&] {
        for (size_t block = 0; block < echoes.size(); ++block) {
            conv->valuesData[VellConv::kParamSize] = block / 20 % 2 == 0 ? 0.5 : 1.0;
            conv->valuesData[VellConv::kParamTone] = 0.5 + 0.02 * static_cast<double>(block % 3);
            if (block == 50)
                conv->clear();
            float peak = 0.0f;
            for (int32_t i = 0; i < 1200; ++i) {
                float l = i == 0 ? 1.0f : 0.0f;
                float r = l;
                rack.process(&l, &r, context, nullptr);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
                if (std::fabs(l) > peak) {
                    peak = std::fabs(l);
                    echoes[block] = i;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int32_t swaps = 0;
    for (size_t block = 1; block < echoes.size(); ++block)
        swaps += echoes[block] != echoes[block - 1];
    EXPECT_GE(swaps, 4);
    EXPECT_EQ(echoes.back(), 501);
}
