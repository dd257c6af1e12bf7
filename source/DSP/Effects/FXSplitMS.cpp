/*
 * Divides the input into a mid and a side band for the two-band base class.
 */
#include "source/DSP/Effects/FXSplitMS.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

FXSplitMS::FXSplitMS(int32_t instance)
    : FXSplitBase(fxSplitMSParamSpecs().data(), &FXSplitMSParamNames,
                  static_cast<int32_t>(fxSplitMSParamSpecs().size()), "FXSplitMS", instance, 2, 1, 3, 4)
{}

void FXSplitMS::splitIntoBands(float left, float right)
{
    // With L 0.8 and R 0.2, mid is 0.5 and side 0.3: the bands sum to 0.8 and 0.2.
    const float mid = (left + right) * 0.5f;
    const float side = (left - right) * 0.5f;
    bands_[0].left = bands_[0].right = mid;
    bands_[1].left = side;
    bands_[1].right = -side;
}
