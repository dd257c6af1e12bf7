// The rack's dynamics effect: a single-band compressor with a peak detector in dB, a lookahead
// peak limiter when the ratio is at its top, or a three-band upward/downward compressor behind a
// Linkwitz-Riley crossover. A common output stage applies makeup, clipping, latency alignment,
// wet/dry, level and a DC blocker.
#pragma once

#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>
#include <vector>

// The compressor's display block, read by the editor.
struct CompMeterData
{
    float clip = 0.0f;  // 1 once the output stage clipped, until cleared
    float gain = 1.0f;  // detector or limiter gain; 1 in three-band mode
    float inputLevel[3] = {};
    float threshold[3] = {};  // downward thresholds in dB
    float outputLevel[3] = {};
};

class VellComp final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamThresh = 2;
    static constexpr int32_t kParamRatio = 3;
    static constexpr int32_t kParamAttack = 4;
    static constexpr int32_t kParamRelease = 5;
    static constexpr int32_t kParamMakeup = 6;
    static constexpr int32_t kParamMultiband = 7;
    static constexpr int32_t kParamThreshUD0 = 8;
    static constexpr int32_t kParamLevelOut = 11;
    static constexpr int32_t kParamXoverLow = 12;
    static constexpr int32_t kParamXoverHi = 13;
    static constexpr int32_t kParamGain0 = 14;
    static constexpr int32_t kParamRatioBelow = 17;
    static constexpr int32_t kParamRatio0 = 18;
    static constexpr int32_t kParamRatioBelow0 = 21;
    static constexpr int32_t kParamDeadband0 = 24;
    static constexpr int32_t kParamBypassDown1 = 27;
    static constexpr int32_t kParamBypassUp1 = 30;
    static constexpr int32_t kParamLimiterLatencyComp = 33;
    static constexpr int32_t kParamCompensatedWetDry = 34;
    static constexpr int32_t kNumParams = 35;
    static constexpr double kLimiterRatio = 0.981176495552063;

    explicit VellComp(int32_t instance);

    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    const void* getMeterData() const override { return &meters_; }
    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    void processBypassed(float* left, float* right, int32_t count, const double* params) override;
    int32_t getLatency() const override;

    // Back to no gain reduction (the rack falls asleep).
    void resetGainState();
    // The clip indicator back to 0 ("ResetCompClip").
    void resetClip() { meters_.clip = 0.0f; }
    int32_t maxLookahead() const { return lookahead_; }

private:
    struct Band
    {
        double downThreshold = 0.0, downSlope = 0.0, upThreshold = 0.0, upSlope = 0.0;
        double attack = 0.0, release = 0.0, meanSquareCoefficient = 0.0;
        double envelope = 1.5848931924611107e-05, meanSquare = 1e-25, gain = 1.0;

        void reset()
        {
            envelope = 1.5848931924611107e-05;
            meanSquare = 1e-25;
            gain = 1.0;
        }
        void run(double& l, double& r);
    };
    struct Section
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    // A stereo delay ring whose delay changes by a 100-sample crossfade.
    template <typename T>
    struct AlignmentRing
    {
        std::vector<T> left, right;
        int32_t write = 0, requested = 0, leaving = 0, entering = 0;
        double position = 1.0;

        void resize(int32_t size);
        void reset();
        void process(T& l, T& r, int32_t mask);
    };

    void recompute(const double* n);
    void updateCrossover(const double* n);
    void splitBands(float x, int channel, float (&bands)[3]);
    // Makeup, clip, alignment, mix and level; then the DC blocker unless `blockDC` is off.
    void outputStage(float& dryL, float& dryR, double wetL, double wetR, double clipLevel, float wet,
                     float level, bool blockDC = true);
    void blockDCOffset(float& left, float& right);
    void clearAlignment();
    // Follows the largest sample of the lookahead window, the newest included (already written).
    void holdPeak(float current);
    void updateDisplayedThresholds();
    double plainOf(int32_t index, double normalized) const;

    CompMeterData meters_;  // first own member
    std::array<double, kNumParams> cache_{};
    bool threeBand_ = false;
    bool limiter_ = false;
    // Single band.
    double threshold_ = 0.0, slope_ = 0.0, attack_ = 0.0, release_ = 0.0, envelope_ = 0.0, gain_ = 1.0;
    // Limiter.
    double ceiling_ = 1.0, limAttack_ = 0.0, limRelease_ = 0.0, limGain_ = 1.0, heldPeak_ = 1.0,
           limEnvelope_ = 1.0;
    int32_t window_ = 1, hold_ = 0, limWrite_ = 0;
    std::vector<float> limLeft_, limRight_;
    int32_t limMask_ = 1023;
    // Three bands.
    Band bands_[3];
    Section sections_[2][8];
    float crossoverG_[2] = {}, crossoverA_[2] = {};
    double cachedXover_[2] = {-1e300, -1e300};
    double bandGain_[3] = {1.0, 1.0, 1.0};
    double makeup_ = 1e-05, makeupTarget_ = 1.0;
    float rate_ = 44100.0f;
    // Output stage.
    MixSmoother mix_;
    MixSmoother::Smoother level_;
    float dcState_[2] = {};
    float dcCoefficient_ = 0.0f;
    int32_t lookahead_ = 0;
    int32_t ringMask_ = 0;
    AlignmentRing<float> dryRing_;
    AlignmentRing<double> wetRing_;
};
