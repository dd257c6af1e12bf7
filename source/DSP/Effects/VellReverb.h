// The rack's reverb: five engines (Plate, Hall, Vintage, Nitrous, Basin) that all exist at once
// with their memory allocated up front; only the one the type parameter picks runs. A stereo
// pre-delay sits in front and the effect mixer behind. Entering a type clears that engine, so
// tails are cut when the type changes.
#pragma once

#include "source/DSP/Effects/BasinEngine.h"
#include "source/DSP/Effects/HallEngine.h"
#include "source/DSP/Effects/NitrousEngine.h"
#include "source/DSP/Effects/PlateEngine.h"
#include "source/DSP/Effects/PreDelayLine.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Effects/VintagePlate.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>

class VellReverb final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamSize = 2;
    static constexpr int32_t kParamDelay = 3;
    static constexpr int32_t kParamFreq = 4;
    static constexpr int32_t kParamFeedback = 5;
    static constexpr int32_t kParamFreqB = 6;
    static constexpr int32_t kParamWidth = 7;
    static constexpr int32_t kParamFreqC = 8;
    static constexpr int32_t kParamMode = 9;
    static constexpr int32_t kParamLevelOut = 10;
    static constexpr int32_t kParamVintageScale = 11;
    static constexpr int32_t kParamVintageScaleB = 12;
    static constexpr int32_t kParamPreDelay = 13;
    static constexpr int32_t kParamPreDelayBeatSync = 14;
    static constexpr int32_t kParamType = 15;

    enum ReverbType : int32_t
    {
        kPlate = 0,
        kHall,
        kVintage,
        kAbyss,
        kSpace,
        kNumReverbTypes
    };

    using vell_plate = VintagePlate;
    using vell_plate_resampling = VintagePlateResampling;

    explicit VellReverb(int32_t instance);
    ~VellReverb() override { leaveRingPageQueue(); }

    // Then, unless an owner holds the module, the Hall's times jump to those of Size 0.35.
    void resetToDefaults(uint8_t writer) override;
    void setSampleRate(float rate) override;
    void clear() override;
    // The diffusion engine's lines (3 x 4 MB).
    size_t ringPageBytes() const override
    {
        return 3 * size_t{DiffusionChain::kMaxAllpasses} * DiffusionChain::kLineSize * sizeof(double);
    }
    void takeRingPages() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The pre-delay and the longest way through the running engine.
    int32_t tailSamples(double sampleRate) const override;

    const PreDelayLine& preDelay(int32_t channel) const { return preDelays_[static_cast<size_t>(channel)]; }
    const PlateEngine& plate() const { return plate_; }
    const HallEngine& hall() const { return hall_; }
    const BasinEngine& basin() const { return basin_; }
    const NitrousEngine& nitrous() const { return nitrous_; }
    const vell_plate_resampling& vintage() const { return vintage_; }
    int32_t currentType() const { return type_; }

private:
    void enterType(int32_t type);
    void setEngineParameters(const double* params, double tempo);

    NitrousEngine nitrous_;
    HallEngine hall_;
    BasinEngine basin_;
    PlateEngine plate_;
    vell_plate_resampling vintage_;
    std::array<PreDelayLine, 2> preDelays_;
    MixSmoother mix_;
    float wetGain_ = 0.0f, dryGain_ = 1.0f;
    float sampleRate_ = 44100.0f;
    int32_t type_ = -1;
    double lastWet_ = -1e300, lastPreDelay_ = -1e300, lastPreDelaySync_ = -1e300, lastTempo_ = -1e300;
    std::array<double, 5> lastPlate_{};
};
