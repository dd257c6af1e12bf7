#pragma once
// Ladder low-pass: four saturating stages in one loop with feedback from the last stage (4 r, self-
// oscillating at the cutoff at resonance 1), the output tapped after stage 1..4 (6..24 dB per
// octave). The loop is solved without delay for its linear part; the tanh of each stage input and
// of the fed-back signal keep it bounded. Voicings:
// - Standard: Var hardens the stage saturation.
// - Transistor: Var drives the input harder into the stages.
// - Acid: Var saturates the feedback harder (a softer, accent-like resonance).
// - Tap: Var moves the output from the fourth stage to the second.
// - Dirty: Var makes the stage saturation asymmetric (even harmonics).
#include "FilterBlocks.h"
#include "FilterLanes.h"
#include "VellFilterBase.h"

class VellFilterLadder final : public VellFilterBase
{
public:
    enum class Voicing
    {
        Standard,
        Transistor,
        Acid,
        Tap,
        Dirty
    };
    // tap 1..4
    explicit VellFilterLadder(int tap, Voicing voicing = Voicing::Standard);

    // Ladders side by side, one per lane (a FilterLaneKernel): voicings and taps differ only in
    // their coefficients, so any ladders share a pass.
    static void processLanes(VellFilterBase* const* models, float* const* buffers, int lanes, int count,
                             CpuPath path);
    FilterLaneKernel laneKernel() const override { return &processLanes; }

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    // Both channels in two lanes of one pass.
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    // The coefficient row, as the lanes read it.
    enum Coefficient
    {
        kG,
        kFeedback,
        kLoopNorm,
        kFeedbackHardness,
        kTapWeight0,  // ..3: the output's weights of stages 1..4
        kHardness = kTapWeight0 + 4,
        kBias,        // offset of the stage saturation (asymmetry)
        kBiasOut,     // the saturation's value at the offset
        kStageScale,  // 1 / the saturation's slope at the offset
        kInverseFeedbackHardness,
        kBeta,  // 1 - G
        kG4,    // G^4
        kUnused
    };
    static constexpr int kRow = 16;  // a multiple of 4, as the lanes read rows
    static_assert(kUnused <= kRow);
    // The lane kernel on each path.
    static void runNarrow(VellFilterBase* const* models, float* const* buffers, int lanes, int count);
    __attribute__((target("avx2"))) static void runWide(VellFilterBase* const* models, float* const* buffers,
                                                        int lanes, int count);
    template <class V, bool kDrive>
    static void runPasses(VellFilterBase* const* models, float* const* buffers, int lanes, int count);
    // One pass over models[0..used), idle lanes after them (inlined into the path's function).
    template <class V, int kVectors, bool kDrive>
    static void runPass(VellFilterBase* const* models, float* const* buffers, int used, int count);

    int tap_;
    Voicing voicing_;
    alignas(16) float coefficients_[kRow] = {};
    alignas(16) float stages_[4] = {};  // the four stages' one-pole states
};
