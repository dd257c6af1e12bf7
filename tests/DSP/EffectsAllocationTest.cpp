// The FX racks' per-sample path makes no heap call: every effect type of this build in three
// racks, with automation, sleep and wake.
#include "AllocationCounter.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXSplitBase.h"
#include "source/DSP/Effects/FXType.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// Fills three racks with every effect type that can be created, then runs them sample by sample
// inside a heap-call check. All building, inserting and the latency update come before that check,
// because those steps may allocate. The signal plays, falls silent and returns, while parameter
// values change at intervals.
TEST(EffectsAllocation, RacksProcessWithoutHeapCalls)
{
    std::vector<VellModule*> modules;
    std::array<std::unique_ptr<FXRack>, 3> racks;
    for (int32_t n = 0; n < 3; ++n) {
        racks[static_cast<size_t>(n)] = std::make_unique<FXRack>(n);
        FXRack& rack = *racks[static_cast<size_t>(n)];
        rack.setSampleRate(48000.0);
        for (int32_t type = 0; type < kNumFXTypes; ++type) {
            auto module = rack.createModule(type, rack.entryCount(), nullptr);
            // A type that yields no module is skipped, so the rack holds only what could be
            // created.
            if (!module)
                continue;
            const bool splitter = isFXSplitter(type);
            rack.insertModule(std::move(module), type, rack.entryCount(), modules);
            if (splitter) {
                // One filter in the splitter's first band.
                auto* split = static_cast<FXSplitBase*>(rack.module(rack.entryCount() - 1));
                // The index of the count parameter depends on the splitter type. It is set to 1 to
                // match the single filter inserted right after the splitter.
                const int32_t countIndex = type == kFXSplit ? 5 : type == kFXSplit3 ? 7 : 4;
                split->param(countIndex).plain = 1.0;
                rack.insertModule(rack.createModule(kFXFilter, rack.entryCount(), nullptr), kFXFilter,
                                  rack.entryCount(), modules);
            }
        }
        rack.updateLatency();
    }
    float meters[64] = {};
    FXProcessContext context;
    context.sampleRate = 48000.0;
    EXPECT_NO_HEAP_CALLS([&] {
        for (int i = 0; i < 6000; ++i) {
            // 3,000 silent samples give the racks time to sleep; the last 1,000 carry sound again
            // and must wake them.
            const bool silent = i >= 2000 && i < 5000;
            for (auto& rack : racks) {
                if (i % 64 == 0)
                    for (int32_t p = 0; p < rack->entryCount(); ++p) {
                        // Values are written straight into the module's array every 64 samples, as
                        // automation would move them.
                        double* values = rack->module(p)->valuesData;
                        values[1] = 0.2 + 0.001 * (i % 500);
                        if (rack->typeAt(p) == kFXDistortion) {
                            // Every mode, filter placement and key track.
                            values[4] = static_cast<double>((i / 64) % 18) / 17.0;
                            values[7] = static_cast<double>((i / 64) % 3) / 2.0;
                            values[10] = static_cast<double>((i / 192) % 2);
                        }
                    }
                float l = silent ? 0.0f : static_cast<float>(std::sin(0.01 * i));
                float r = -l;
                rack->process(&l, &r, context, meters);
            }
        }
    });
    for (auto& rack : racks)
        EXPECT_FALSE(rack->asleep());
}
