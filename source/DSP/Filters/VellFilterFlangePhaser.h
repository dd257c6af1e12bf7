#pragma once
// A flanger (delay 1/f, low- and high-pass in its loop) followed by a two-stage phaser at the
// cutoff; Var balances the flanger alone against flanger and phaser.
#include "VellFilterBase.h"
#include "VellFilterComb.h"
#include "VellFilterPhaser.h"

class VellFilterFlangePhaser final : public VellFilterBase
{
public:
    explicit VellFilterFlangePhaser(bool positive);

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    VellFilterComb flanger_;
    VellFilterPhaser phaser_;
    float balance_ = 0.0f;
};
