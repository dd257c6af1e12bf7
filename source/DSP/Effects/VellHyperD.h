// The hyper/dimension effect: a unison stage adding up to seven slowly modulated delay taps per
// channel above a 120 Hz split, then a dimension expander adding a rotating difference of four
// fixed delays of the mono sum. Each stage is a module of its own ("FXHyper", "FXDimE") reading a
// view of the combined effect's parameters. The unison modulators start from random phases drawn
// from the rack's generator and, with Retrig on, restart at every note start.
//
// JSON: the module object also holds "lfo": [[eight left phases], [eight right phases]].
#pragma once

#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/VellRandom.h"

#include <array>
#include <vector>

// The unison stage.
class VellHyper final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamRate = 2;
    static constexpr int32_t kParamDetune = 3;
    static constexpr int32_t kParamUnison = 4;
    static constexpr int32_t kParamLevelOut = 6;
    static constexpr int32_t kNumParams = 7;
    static constexpr int32_t kVoices = 8;
    static constexpr int32_t kLineLength = 17800;
    static constexpr float kDryGain = 0.99785f;

    VellHyper();

    void setSampleRate(float rate) override;
    // Lines, filters and outputs to 0, no fade; the phases stay.
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    // 16 phases from the generator: each next 64-bit output x 2^-64.
    void drawPhases(std::mt19937_64& generator);
    // Phases to 0 and the wet part fading in over 1 ms.
    void retrigger();
    // Left phases 0..7, right phases 8..15.
    double phase(int32_t k) const { return phases_[static_cast<size_t>(k)]; }
    void setPhase(int32_t k, double value) { phases_[static_cast<size_t>(k)] = value; }
    int32_t fadeLength() const { return fadeLength_; }
    // The longest tap distance at the current Detune.
    int32_t longestTap() const { return static_cast<int32_t>(depth_ * 0.5f) + 2; }

private:
    struct InputFilter
    {
        float low = 0.0f, band = 0.0f;
    };

    std::array<std::vector<float>, 2> lines_;
    int32_t write_ = 0;
    std::array<double, 2 * kVoices> phases_{};
    std::array<double, 2 * kVoices> increments_{};
    std::array<InputFilter, 2> filters_;
    float filterG_ = 0.0f, filterQ_ = 0.0f;
    std::array<float, 2> outputs_{};
    int32_t fadeCounter_ = 1, fadeLength_ = 1;
    float wetGain_ = 0.0f;
    float depth_ = 0.0f;
    double cachedWet_ = -1e300, cachedRate_ = -1e300;
    MixSmoother mix_;
    float sampleRate_ = 44100.0f;
};

// The dimension stage.
class VellDimE final : public VellFX
{
public:
    static constexpr int32_t kParamDimESize = 1;
    static constexpr int32_t kParamDimEWet = 2;
    static constexpr int32_t kParamDimELevelOut = 3;
    static constexpr int32_t kNumParams = 4;
    static constexpr int32_t kLineLength = 131072;

    VellDimE();

    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    // A line reading at a distance that glides toward its target.
    struct GlideDelayLine
    {
        std::vector<float> buffer = std::vector<float>(kLineLength, 0.0f);
        int32_t write = 0;
        double target = 44100.0;
        double current = 512.0;
        double glide = 50.0 / 44100.0;

        float process(float v);
    };
    const GlideDelayLine& line(int32_t k) const { return lines_[static_cast<size_t>(k)]; }

private:
    std::array<GlideDelayLine, 4> lines_;
    float phase_ = 0.0f;
    float increment_ = 0.45454547f / 44100.0f;
    float sampleRate_ = 44100.0f;
    double cachedSize_ = -1e300;
};

class VellHyperD final : public VellFX, public VellRandom
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamRate = 2;
    static constexpr int32_t kParamDetune = 3;
    static constexpr int32_t kParamUnison = 4;
    static constexpr int32_t kParamRetrig = 5;
    static constexpr int32_t kParamLevelOut = 6;
    static constexpr int32_t kParamDimESize = 7;
    static constexpr int32_t kParamDimEWet = 8;
    static constexpr int32_t kParamDimELevelOut = 9;

    explicit VellHyperD(int32_t instance);

    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Also reads "lfo" (not while locked): up to two arrays of up to eight numbers, each kept when
    // 0 <= p < 1 and 0 otherwise; an element that is not an array throws the JSON type error.
    bool fromJson(const nlohmann::json& parent) override;
    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The longest voice tap or dimension delay.
    int32_t tailSamples(double sampleRate) const override;

    // At a note start, with Retrig on: the modulators restart from phase 0 with a 1 ms fade-in.
    bool retriggers() const { return param(kParamRetrig).plain != 0.0; }
    void retrigger() { hyper_.retrigger(); }

    VellHyper& hyper() { return hyper_; }
    const VellDimE& dimension() const { return dimE_; }

protected:
    void randomGeneratorChanged() override;

private:
    VellHyper hyper_;
    VellDimE dimE_;
    std::array<double, VellHyper::kNumParams> hyperView_{};
    std::array<double, VellDimE::kNumParams> dimView_{};
};
