// The filter models' audio-thread calls make no heap call.
#include "AllocationCounter.h"

#include "source/DSP/Filters/FilterModelFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(FilterAllocation, ModelsSetAndProcessWithoutHeapCalls)
{
    std::vector<std::unique_ptr<VellFilterBase>> models;
    for (int type = 0; type < 107; ++type)
        if (auto model = makeFilterModel(type))
            models.push_back(std::move(model));
    float buffer[128] = {0.5f};
    EXPECT_NO_HEAP_CALLS([&] {
        for (auto& model : models) {
            FilterSettings s;
            s.cutoff = 0.7;
            s.resonance = 0.5;
            s.drive = 0.3;
            model->setCoefficients(s);
            model->setSampleRate(96000.0f);
            model->process(buffer, 128);
            model->reset();
        }
    });
}
