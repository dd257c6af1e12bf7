#pragma once

#include "source/Core/State/ModuleParam.h"

class ReflectiveEnum;

// One row of a module's parameter table, with its plain default worked out from the
// normalised one.
ModuleParamSpec specRow(double defaultNormalized, double minValue, double maxValue, double curve,
                        int32_t steps, int32_t mapping, int32_t flags,
                        const ReflectiveEnum* valueNames = nullptr);

// A range minValue..maxValue along x^curve, continuous or in whole steps.
inline ModuleParamSpec rangeRow(double defaultNormalized, double minValue, double maxValue, int32_t flags,
                                double curve = 1.0, int32_t steps = 0)
{
    return specRow(defaultNormalized, minValue, maxValue, curve, steps, kMappingPower, flags);
}

// An on/off switch.
inline ModuleParamSpec switchRow(bool on, int32_t flags)
{
    return specRow(on ? 1.0 : 0.0, 0.0, 1.0, 1.0, 1, kMappingPower, flags);
}

// A list of steps + 1 items whose plain value is the item index.
inline ModuleParamSpec listRow(double defaultNormalized, int32_t steps, int32_t flags,
                               const ReflectiveEnum* valueNames = nullptr)
{
    return specRow(defaultNormalized, 0.0, static_cast<double>(steps), 1.0, steps, kMappingPower, flags,
                   valueNames);
}
