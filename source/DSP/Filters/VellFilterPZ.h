#pragma once
// The pole-zero filter: eight second-order sections and an overall gain, made from four pole-zero
// sets (A, B, C, D at the corners (0, 0), (1, 0), (0, 1), (1, 1) of the X-Y pad) by bilinear
// interpolation of their frequencies, Qs and gains; each section's type comes from the nearest
// corner. Cutoff shifts every frequency (0.5 leaves them), resonance every Q (0.5 leaves them).
#include "VellFilterBase.h"
#include "VellFilterPZData.h"

class VellFilterPZ final : public VellFilterBase
{
public:
    // One section: z^2 + z1 z + z2 over z^2 + p1 z + p2 (all four 0: the section is skipped).
    struct Section
    {
        float p1 = 0.0f;
        float p2 = 0.0f;
        float z1 = 0.0f;
        float z2 = 0.0f;
    };
    static constexpr int kSections = VellFilterPZData::kNumSections;
    // The pole radius stays below this at any rate and Q.
    static constexpr double kMaxPoleRadius = 0.9999;

    VellFilterPZ();

    // Keeps the pointer (the set must outlive the model, or be replaced); nullptr or an index
    // outside 0..3 is ignored. Sources not attached read as the default set.
    void attachSource(const VellFilterPZData* set, int index);
    void attachPZSets(const VellFilterPZData* sets) override;

    const Section& section(int i) const { return sections_[i]; }
    float gain() const { return gain_; }

    // The response at `hz` from the current coefficients: the magnitude as dB / 40 (never below
    // -1.5), or the phase / pi.
    double getResponse(double hz, bool phase) const;

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    const VellFilterPZData* sources_[VellFilterPZData::kNumSets] = {};
    Section sections_[kSections];
    float gain_ = 1.0f;
    int active_[kSections] = {};
    int activeCount_ = 0;
    double state_[kSections][2] = {};
};
