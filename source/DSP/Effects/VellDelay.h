// The rack's stereo delay: two long lines with free or tempo-synced times and per-channel offset
// factors, a band-pass in the feedback path, three routings ("Normal", "Ping-Pong",
// "Tap->Delay") and an optional high-quality read that glides between times. It keeps rings of
// its input and output (L + R) for the editor. With Link on, the right time and offset follow
// the left ones (and the other way round); the follower's new value goes out to the host.
#pragma once

#include "source/DSP/Effects/DelayLine.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"

#include <algorithm>
#include <array>

// The delay's feedback filter: a trapezoidal state-variable band-pass with unity gain at its
// centre.
struct DelayBandpass
{
    struct Coefficients
    {
        float g = 0.0f, k = 0.0f, a1 = 0.0f;
        // Centre fc (held below 0.45 x rate) and bandwidth in octaves.
        static Coefficients at(double fc, double octaves, double rate);
    };

    float ic1 = 0.0f, ic2 = 0.0f;

    float step(float x, const Coefficients& c)
    {
        const float b = (ic1 + c.g * (x - ic2)) * c.a1;
        ic1 = 2.0f * b - ic1;
        ic2 += 2.0f * c.g * b;
        return c.k * b;
    }
    void clear() { ic1 = ic2 = 0.0f; }
};

class VellDelay final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamFreq = 2;
    static constexpr int32_t kParamBW = 3;
    static constexpr int32_t kParamBeatSync = 4;
    static constexpr int32_t kParamLink = 5;
    static constexpr int32_t kParamTimeL = 6;
    static constexpr int32_t kParamTimeR = 7;
    static constexpr int32_t kParamMode = 8;
    static constexpr int32_t kParamFeedback = 9;
    static constexpr int32_t kParamOffsetL = 10;
    static constexpr int32_t kParamOffsetR = 11;
    static constexpr int32_t kParamLevelOut = 12;
    static constexpr int32_t kParamHQ = 13;

    enum Mode : int32_t
    {
        kNormal = 0,
        kPingPong,
        kTapDelay
    };

    explicit VellDelay(int32_t instance);
    ~VellDelay() override { leaveRingPageQueue(); }

    // Offsets snap to 2/3 and 4/3; with Link on the partner parameter follows.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    const void* getMeterData() const override { return &scope_; }
    void setSampleRate(float rate) override;
    void clear() override;
    // The two delay lines' rings (2 x 16 MB).
    size_t ringPageBytes() const override { return 2 * (DelayLine::kLength + 1) * sizeof(double); }
    void takeRingPages() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The longer of the two delays: its first echo comes one sample after it.
    int32_t tailSamples(double /*sampleRate*/) const override { return tailLength_; }

    const DelayLine& line(int32_t channel) const { return lines_[static_cast<size_t>(channel)]; }
    float delaySamples(int32_t channel) const { return channel == 0 ? delayL_ : delayR_; }
    float feedbackGain(int32_t channel) const { return channel == 0 ? feedbackL_ : feedbackR_; }
    const FXScopeData& scope() const { return scope_; }

private:
    void updateDelays(const double* params, double beatsPerSample);
    void link(int32_t from, int32_t to, uint8_t writer);

    FXScopeData scope_;
    std::array<DelayLine, 2> lines_;
    std::array<DelayBandpass, 2> filters_;
    DelayBandpass::Coefficients filter_;
    float delayL_ = 1.0f, delayR_ = 1.0f;
    float feedbackL_ = 0.0f, feedbackR_ = 0.0f;
    float wetL_ = 0.0f, wetR_ = 0.0f;
    float epsilon_ = 1e-18f;
    int32_t tailLength_ = 2;
    float sampleRate_ = 44100.0f;
    MixSmoother mix_;
    float wetGain_ = 0.0f, dryGain_ = 1.0f;
    double cachedWet_ = -1e300, cachedBeatsPerSample_ = -1e300, cachedBeatSync_ = -1e300,
           cachedLink_ = -1e300, cachedOffsetL_ = -1e300, cachedOffsetR_ = -1e300, cachedTimeL_ = -1e300,
           cachedTimeR_ = -1e300, cachedDelayL_ = -1e300, cachedDelayR_ = -1e300, cachedFeedback_ = -1e300,
           cachedMode_ = -1e300, cachedBW_ = -1e300, cachedFreq_ = -1e300;
    bool linking_ = false;
};
