#pragma once
// Shelves and a bell: Var sets the gain from -24 dB (0) through 0 dB (0.5) to +24 dB (1). Low
// shelves reach it at DC, high shelves at Nyquist, the bell at the cutoff; first-order shelves from
// a one-pole, second-order ones and the bell from a state-variable section (resonance narrows the
// bell).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterEqualizer final : public VellFilterBase
{
public:
    enum class Shape
    {
        LowShelf6,
        LowShelf12,
        Bell,
        HighShelf6,
        HighShelf12
    };
    explicit VellFilterEqualizer(Shape shape);

    static double gainDb(double var);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    Shape shape_;
    float G_ = 0.0f;
    float weight_ = 0.0f;  // gain - 1 of the shaped part
    filters::SvfCoefficients c_;
    filters::TptOnePole onePole_;
    filters::TptSvf svf_;
};
