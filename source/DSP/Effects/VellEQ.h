// Two-band stereo equaliser: each band one state-variable section mixing input, band-pass and
// low-pass into a shelf, a bell or a cut (the low band's cut a high-pass, the high band's a
// low-pass). The bands run in series, then the smoothed output level.
#pragma once

#include "source/DSP/Effects/EffectFilterSection.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"

class VellEQ final : public VellFX
{
public:
    static constexpr int32_t kParamFreq1 = 1;
    static constexpr int32_t kParamFreq2 = 2;
    static constexpr int32_t kParamReso1 = 3;
    static constexpr int32_t kParamReso2 = 4;
    static constexpr int32_t kParamGain1 = 5;
    static constexpr int32_t kParamGain2 = 6;
    static constexpr int32_t kParamType1 = 7;
    static constexpr int32_t kParamType2 = 8;
    static constexpr int32_t kParamLevelOut = 9;

    // One band's section with its output mix m0 x + m1 bp + m2 lp.
    struct Band
    {
        EffectFilterCoefficients c;
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;

        // From normalised frequency, Q, gain and type; `high` for the high band.
        static Band make(double freq, double q, double gain, double type, bool high, double rate);
    };

    explicit VellEQ(int32_t instance);

    const void* getMeterData() const override { return &scope_; }
    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    const Band& band(int32_t index) const { return bands_[index & 1]; }

private:
    FXScopeData scope_;  // first own member: getMeterData returns its address
    float sampleRate_ = 44100.0f;
    Band bands_[2];
    EffectFilterSection sections_[2][2];  // [band][channel]
    double cached_[2][4] = {{-1e300, -1e300, -1e300, -1e300}, {-1e300, -1e300, -1e300, -1e300}};
    MixSmoother output_;
};
