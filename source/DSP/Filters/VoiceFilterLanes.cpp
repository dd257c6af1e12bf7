/*
 * Collects the filter blocks of several voices and runs those with the same kernel in one call.
 * add() begins each block and copies its input to wet buffers; run() filters the wet buffers, then
 * lets each filter mix them into the voice's own. The filters and voice buffers must therefore
 * stay valid until run() returns.
 */
#include "source/DSP/Filters/VoiceFilterLanes.h"

#include "source/DSP/Filters/VellFilter.h"

#include <algorithm>
#include <cassert>

void VoiceFilterLanes::add(VellFilter& filter, const double* params, float* left, float* right, int32_t count)
{
    assert(count >= 0 && count <= kMaxSamples && (blockCount_ == 0 || count == count_));
    const FilterLaneKernel kernel = filter.beginVoiceBlock(params);
    if (kernel == nullptr || blockCount_ == kMaxVoices) {
        // The block is already begun, so it is finished here at once, also when all kMaxVoices
        // places are taken.
        filter.renderBegunBlock(left, right, count);
        return;
    }
    Block& block = blocks_[static_cast<size_t>(blockCount_++)];
    block.filter = &filter;
    block.kernel = kernel;
    block.left = left;
    block.right = right;
    std::copy(left, left + count, block.wetL);
    std::copy(right, right + count, block.wetR);
    count_ = count;
}

void VoiceFilterLanes::run()
{
    // Each kernel once, on the models of every block that takes it (almost always one kernel).
    for (int32_t first = 0; first < blockCount_; ++first) {
        const FilterLaneKernel kernel = blocks_[static_cast<size_t>(first)].kernel;
        if (kernel == nullptr)
            continue;
        int32_t lanes = 0;
        for (int32_t b = first; b < blockCount_; ++b) {
            Block& block = blocks_[static_cast<size_t>(b)];
            if (block.kernel != kernel)
                continue;
            for (int32_t channel = 0; channel < 2; ++channel) {
                models_[static_cast<size_t>(lanes)] = block.filter->laneModel(channel);
                buffers_[static_cast<size_t>(lanes++)] = channel == 0 ? block.wetL : block.wetR;
            }
            // A null kernel marks a block as done. With kernels A, B, A the first pass takes
            // blocks 0 and 2 as four lanes, and the second takes block 1.
            block.kernel = nullptr;
        }
        kernel(models_.data(), buffers_.data(), lanes, count_, path_);
    }
    for (int32_t b = 0; b < blockCount_; ++b) {
        Block& block = blocks_[static_cast<size_t>(b)];
        block.filter->mixBegunBlock(block.left, block.right, block.wetL, block.wetR, count_);
    }
    // Emptying the list also lets the next run use a different sample count.
    blockCount_ = 0;
}
