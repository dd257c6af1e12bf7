// The rack's distortion: 18 transfer modes, most of them four times oversampled through two
// half-band stages each way, an optional saturating morphing filter before or after the shaper,
// wet/dry and output level. The dry signal is delayed by the oversampling's 7 samples; the
// Downsample and Overdrive wet parts, which skip the oversampling, pass the same delay.
//
// Modes 11 and 12 read two 65,536-entry shaper tables rendered from the rack entry's curves.
// Each table has a spare: a new curve renders into the spare off the audio thread and is swapped
// in by pointer, so the audio thread never waits for a render.
#pragma once

#include "source/DSP/DistortionType.h"
#include "source/DSP/Effects/MorphingSVF.h"
#include "source/DSP/Effects/OverdriveStages.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Resampling/HalfbandFilter4.h"

#include <atomic>
#include <memory>

struct LFOCurveData;

class VellDist final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamDrive = 2;
    static constexpr int32_t kParamLPHP = 3;
    static constexpr int32_t kParamMode = 4;
    static constexpr int32_t kParamFreq = 5;
    static constexpr int32_t kParamBW = 6;
    static constexpr int32_t kParamPrePost = 7;
    static constexpr int32_t kParamLevelOut = 8;
    static constexpr int32_t kParamNumStages = 9;
    static constexpr int32_t kParamKeyTrack = 10;

    using Mode = distortion::Type;
    using enum distortion::Type;

    static constexpr int32_t kLatency = 7;
    static constexpr int32_t kTableSize = 65536;
    static constexpr int32_t kMaxBlock = 64;

    explicit VellDist(int32_t instance);
    ~VellDist() override;

    // Parameters to their defaults; the key-track offset cleared unless the module is locked and
    // the reset not forced (writer 0).
    void resetToDefaults(uint8_t writer) override;
    // Switching key track off clears the offset; any key-track change recomputes the filter.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    const void* getMeterData() const override { return &scope_; }
    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    void processBypassed(float* left, float* right, int32_t count, const double* params) override;
    int32_t getLatency() const override { return kLatency; }

    // The engine's key-tracking value, in units of the Freq parameter (1 = 128 semitones); the
    // filter recomputes for it only while key tracking is on.
    void setKeyTrackValue(double value);
    // The filters' cutoff reference in Hz (the global tuning).
    void setTuningReference(double hz);
    // Renders a curve into shaper table 0 (A) or 1 (B). Message thread.
    void renderShaperTable(int32_t table, LFOCurveData& curve);
    // The Downsample mode's longest hold: the samples in 2 ms at the module's rate.
    int32_t maxHoldSamples() const { return maxHold_; }
    // The live table (0 A, 1 B), for the shaping routine.
    const float* shaperTable(int32_t table) const
    {
        return tables_[table & 1].load(std::memory_order_acquire);
    }

private:
    void processBlock(float* left, float* right, int32_t count, const double* params);
    void updateFilters(const double* params);
    void oversampleAndShape(int32_t channel, int32_t count, int32_t mode, float drive);
    void clearFilterStates();

    FXScopeData scope_;  // first own member: getMeterData returns its address
    float sampleRate_ = 44100.0f;
    float driveState_[2] = {0.0f, 0.0f};
    MorphingSVF filters_[2];
    std::atomic<float> keyTrackOffset_{0.0f};
    std::atomic<bool> recomputeFilter_{true};

    std::unique_ptr<float[]> tableStore_;  // four tables: two live, two spare
    std::atomic<const float*> tables_[2];
    float* spareTables_[2];

    int32_t holdCounter_ = 0;
    float held_[2] = {0.0f, 0.0f};
    int32_t maxHold_ = 88;
    OverdriveStages overdrive_;

    float dcState_[2] = {0.0f, 0.0f};
    float dcCoefficient_ = 0.0f;
    float dryRing_[2][8] = {};
    float wetRing_[2][8] = {};
    int32_t dryIndex_ = 0;
    int32_t wetIndex_ = 0;

    float wet_[2][kMaxBlock] = {};
    float twice_[2 * kMaxBlock] = {};
    float fourTimes_[4 * kMaxBlock] = {};
    HalfbandFilter4 up_[2][2];    // [channel][stage]
    HalfbandFilter4 down_[2][2];  // [channel][stage]

    float wetGain_ = 1.0f;
    float dryGain_ = 0.0f;
    MixSmoother output_;

    double cachedWet_ = -1e300, cachedFreq_ = -1e300, cachedBW_ = -1e300, cachedLPHP_ = -1e300;
    int32_t cachedPrePost_ = -1;
};
