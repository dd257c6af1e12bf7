#pragma once
// A state-variable filter of one or two stages whose response morphs with Var through three
// standard responses: the first at 0, the second at 0.5, the third at 1, each equal to the
// standard type of its kind (damping and output weights move in straight lines between them).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterMorph final : public VellFilterBase
{
public:
    enum class Shape
    {
        Low,
        Band,
        High,
        Peak,
        Notch
    };
    VellFilterMorph(Shape first, Shape middle, Shape last, int stages);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    // One stage's output: x u + low L + band (k B) + high H of its input u, with damping k.
    struct Mix
    {
        double k = 1.0;
        double x = 0.0;
        double low = 0.0;
        double band = 0.0;
        double high = 0.0;
    };
    Mix designOf(Shape shape, int stage, double resonance, double hz) const;

    Shape shapes_[3];
    int stages_;
    filters::SvfCoefficients c_[2];
    float weights_[2][4] = {};  // x, low, k band, high
    filters::TptSvf svf_[2];
};
