// The filter models' audio-thread calls make no heap call.
#include "AllocationCounter.h"

#include "source/DSP/Filters/FilterModelFactory.h"
#include "source/DSP/Filters/VellFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Two tests share one pattern: everything that may allocate is done first, then the render calls
// run inside the lambda given to EXPECT_NO_HEAP_CALLS. The first drives the bare models from
// makeFilterModel, the second drives VellFilter as a voice and as an effect. A new call belongs
// inside the lambda only if it must run without touching the heap.
TEST(FilterAllocation, ModelsSetAndProcessWithoutHeapCalls)
{
    std::vector<std::unique_ptr<VellFilterBase>> models;
    for (int type = 0; type < 107; ++type)
        if (auto model = makeFilterModel(type)) {
            // Delay lines are sized for the highest rate here, off the audio thread.
            model->setSampleRate(96000.0f);
            models.push_back(std::move(model));
        }
    float buffer[128] = {0.5f};
    EXPECT_NO_HEAP_CALLS([&] {
        // The models share one buffer, so each one filters what the model before it left there.
        // Both rates run on a live model, with coefficients set before the rate and again after it
        // at cutoff 0.
        for (auto& model : models)
            for (const float rate : {96000.0f, 44100.0f}) {
                FilterSettings s;
                s.cutoff = 0.7;
                s.resonance = 0.5;
                s.drive = 0.3;
                s.var = 0.6;
                model->setCoefficients(s);
                model->setSampleRate(rate);
                model->setTuningReference(432.0);
                model->process(buffer, 128);
                s.cutoff = 0.0;
                model->setCoefficients(s);
                model->process(buffer, 128);
                model->reset();
            }
    });
}

// The filter module's voice and rack paths, type changes on the fly and the pick-up of new
// pole-zero sets make no heap call.
TEST(FilterAllocation, ModuleRendersWithoutHeapCalls)
{
    VellFilter voice(0, "VoiceFilter");
    VellFilter effect(0, "FXFilter");
    voice.setSampleRate(96000.0f);
    effect.setSampleRate(48000.0f);
    // Both filters prepare each type here, before counting starts, because the loop below switches
    // type on every pass.
    for (int type = 0; type < 107; ++type) {
        voice.prepareType(type);
        effect.prepareType(type);
    }
    double live[13] = {1.0, 0.7, 0.0, 0.6, 0.5, 0.3, 0.2, 0.8, 0.5, 0.0, 0.0, 1.0, 0.0};
    voice.valuesData = live;
    VellFilterPZData set;
    set.gain = 0.8f;
    float left[64] = {0.5f}, right[64] = {-0.25f};
    EXPECT_NO_HEAP_CALLS([&] {
        // Starting at -1 makes the first type value slightly negative, -1/106, below the knob's
        // range; 106 gives exactly 1.0.
        for (int type = -1; type < 107; ++type) {
            live[VellFilter::kParamType] = type / 106.0;
            live[VellFilter::kParamFreq] = 0.3 + 0.005 * type;
            voice.setKeyTrackValue(0.01 * type);
            // The mask cycles the index through 0 to 3, and type -1 gives 3.
            voice.setPZData(type & 3, set);
            voice.renderVoice(left, right, 2);
            voice.renderVoice(left, right, 64);
            effect.process(left, right, 1, live, FXProcessContext{});
            effect.process(left, right, 64, live, FXProcessContext{});
        }
        voice.clear();
        effect.clear();
    });
}
