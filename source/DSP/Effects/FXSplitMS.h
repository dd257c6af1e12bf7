// Mid and side: band 1 carries (L + R) / 2 on both channels, band 2 the side (L - R) / 2 on the
// left and its negation on the right, so the two bands sum back to L and R exactly.
#pragma once

#include "source/DSP/Effects/FXSplitBase.h"

class FXSplitMS final : public FXSplitBase
{
public:
    explicit FXSplitMS(int32_t instance);

protected:
    void splitIntoBands(float left, float right) override;
};
