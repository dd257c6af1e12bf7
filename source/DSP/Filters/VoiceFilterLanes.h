#pragma once
// The voice filters of several voices run side by side. Each voice's block is begun as it is
// added (the filter takes its values); the models that share a lane kernel then run together, two
// lanes (the channels) per voice, and each voice mixes its filter's output into its buffers.
// Voices whose models have no lane kernel render their block as they are added. Holds room for
// kMaxVoices blocks of at most kMaxSamples samples; never allocates.
#include "source/DSP/Filters/VellFilterBase.h"
#include "source/DSP/Simd/CpuPath.h"

#include <array>
#include <cstdint>

class VellFilter;

class VoiceFilterLanes
{
public:
    static constexpr int32_t kMaxVoices = 32;
    static constexpr int32_t kMaxSamples = 2;

    explicit VoiceFilterLanes(CpuPath path = detectedCpuPath()) : path_(path) {}

    // The filter's block on `left` and `right` (count samples, in place by run()), with the
    // voice's values `params` (null: the bound values). Every block of a run has the same count.
    void add(VellFilter& filter, const double* params, float* left, float* right, int32_t count);
    // Runs the blocks added since the last run.
    void run();

private:
    struct Block
    {
        VellFilter* filter = nullptr;
        FilterLaneKernel kernel = nullptr;
        float* left = nullptr;
        float* right = nullptr;
        float wetL[kMaxSamples] = {};
        float wetR[kMaxSamples] = {};
    };

    CpuPath path_;
    std::array<Block, kMaxVoices> blocks_{};
    int32_t blockCount_ = 0;
    int32_t count_ = 0;
    std::array<VellFilterBase*, 2 * kMaxVoices> models_{};
    std::array<float*, 2 * kMaxVoices> buffers_{};
};
