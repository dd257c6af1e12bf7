#pragma once
// Combs tuned to the cutoff (delay 1/f, read between samples): feedback combs (peaks at multiples of
// f with the + sign, dips with -), flangers (dry and delayed summed, with feedback: peaks at
// multiples of f with +, notches with -), optionally with one-pole filters, a soft clip, a low- or
// band-pass in the loop, and one comb or two (at f and 1.5 f). Resonance sets the loop feedback,
// Var the damping of the loop filter.
#include "FilterBlocks.h"
#include "FractionalDelayLine.h"
#include "VellFilterBase.h"

class VellFilterComb final : public VellFilterBase
{
public:
    enum class Structure
    {
        Feedback,  // y = x + s g F(y[n - D])
        Flange     // w = x + s g F(w[n - D]), y = (w + s w[n - D]) / 2
    };
    enum class Loop
    {
        None,
        Low,       // one-pole low-pass
        High,      // one-pole high-pass
        LowHigh,   // both
        SoftLow,   // soft clip and one-pole low-pass
        SoftBand,  // soft clip and a band-pass
    };

    VellFilterComb(Structure structure, bool positive, Loop loop, int combs = 1);

    // Seconds a ring takes to fall 160 dB below the loop's peak at the current settings.
    double decaySeconds() const { return decaySeconds_; }

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    struct Comb
    {
        filters::FractionalDelayLine line;
        filters::LoopFilter filter;
        filters::TptSvf band;
        float loopDelay = 2.0f;  // delay of the feedback read, less the loop filters' phase
        float delay = 2.0f;      // 1/f in samples
    };
    template <bool flange, bool soft, bool band>
    float tick(Comb& comb, float x) const;
    template <bool flange, bool soft, bool band>
    void run(float* buffer, int count);

    Structure structure_;
    float sign_;
    Loop loop_;
    int combs_;
    float feedback_ = 0.0f;
    float outGain_ = 1.0f;
    filters::SvfCoefficients band_;
    double decaySeconds_ = 0.0;
    Comb comb_[2];
};
