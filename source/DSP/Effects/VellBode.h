// The rack's frequency shifter: each channel split into in-phase and quadrature parts by a
// Hilbert pair, raised to twice the rate, multiplied by a quadrature oscillator and brought back
// down. A is the left input shifted down by the shift frequency, B the right input shifted up. A
// mono feedback delay of up to 5 s returns a blend of A and B to both inputs, so repeats shift
// further on every pass; an optional diffuser ("Blur") smears the shifter's input; swap, mix and
// width route A and B to the outputs, mixed with the dry input delayed to match.
#pragma once

#include "source/DSP/Effects/BodeBlur.h"
#include "source/DSP/Effects/HilbertPair.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"
#include "source/DSP/Resampling/HalfbandFilter4.h"

#include <array>
#include <vector>

// A quadrature oscillator turned by an exact rotation each half-step of the doubled rate (no
// trigonometric call per sample), kept on the unit circle by renormalisation.
class QuadratureOscillator
{
public:
    // The rotation for a frequency at the doubled rate (two half-steps per host sample).
    void setFrequency(double hz, double hostRate);
    // The start state: one half-step before phase 0.
    void restart();
    void halfStep()
    {
        const double q = q_ * cos_ + p_ * sin_;
        const double p = p_ * cos_ - q_ * sin_;
        q_ = q;
        p_ = p;
    }
    void renormalise()
    {
        const double k = 1.5 - 0.5 * (q_ * q_ + p_ * p_);
        q_ *= k;
        p_ *= k;
    }
    double q() const { return q_; }
    double p() const { return p_; }

private:
    double q_ = 1.0, p_ = 0.0;
    double cos_ = 1.0, sin_ = 0.0;
    double angle_ = 0.0;  // per half-step
};

class VellBode final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamBeatSync = 2;
    static constexpr int32_t kParamShift = 3;
    static constexpr int32_t kParamRange = 4;
    static constexpr int32_t kParamLevelOut = 5;
    static constexpr int32_t kParamDelayTime = 6;
    static constexpr int32_t kParamFeedback = 7;
    static constexpr int32_t kParamDelayBalance = 8;
    static constexpr int32_t kParamSwapAB = 9;
    static constexpr int32_t kParamOutputMix = 10;
    static constexpr int32_t kParamOutputWidth = 11;
    static constexpr int32_t kParamBlur = 12;
    static constexpr int32_t kParamRetrig = 13;
    static constexpr int32_t kParamMonoInput = 14;
    // The dry path waits for the shifter's own delay.
    static constexpr int32_t kDryDelay = 11;

    explicit VellBode(int32_t instance);

    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The shifter's own delay, and with feedback the delay of the repeats on top.
    int32_t tailSamples(double sampleRate) const override;

    // At a note start, with Retrig on: the oscillator restarts from its start phase.
    bool retriggers() const { return param(kParamRetrig).plain != 0.0; }
    void retrigger();

    double shiftHz() const { return shift_; }
    double delaySamples() const { return delay_; }
    const QuadratureOscillator& oscillator() const { return oscillator_; }

private:
    void readBlock(const double* params, const FXProcessContext& context);

    BodeBlur blur_;
    std::array<HilbertPair, 2> hilbert_;
    QuadratureOscillator oscillator_;
    double shift_ = 1.0;
    double lastShift_ = -1e300;
    // Upsamplers re A, im A, re B, im B; decimators A, B.
    std::array<HalfbandFilter4, 4> up_;
    std::array<HalfbandFilter4, 2> down_;
    std::vector<float> ring_;
    int32_t ringLength_ = 0;
    int32_t write_ = 0;
    double delay_ = 2.0;
    MixSmoother::Smoother shiftSmoother_;
    float blurMix_ = 0.0f;
    std::array<std::array<float, 32>, 2> dry_{};
    int32_t dryIndex_ = 0;
    MixSmoother mix_;
    float sampleRate_ = 44100.0f;
    // This block's controls.
    float wetWeight_ = 1.0f, dryWeight_ = 0.0f, level_ = 0.5f, blurKnob_ = 0.0f, outputMix_ = 0.5f,
          width_ = 1.0f, feedback_ = 0.0f, balance_ = 0.5f;
    bool blurOn_ = false, swap_ = false, mono_ = false;
};
