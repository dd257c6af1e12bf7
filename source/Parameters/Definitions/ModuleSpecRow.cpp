/*
 * Builds one parameter table row and works out its plain default from the normalised one.
 */
#include "source/Parameters/Definitions/ModuleSpecRow.h"

ModuleParamSpec specRow(double defaultNormalized, double minValue, double maxValue, double curve,
                        int32_t steps, int32_t mapping, int32_t flags, const ReflectiveEnum* valueNames)
{
    ModuleParamSpec row;
    row.defaultNormalized = defaultNormalized;
    row.minValue = minValue;
    row.maxValue = maxValue;
    row.curve = curve;
    row.steps = steps;
    row.mapping = mapping;
    row.flags = flags;
    row.valueNames = valueNames;
    // Comes last because the mapping is given the row itself, whose range and curve must already
    // be set.
    row.defaultPlain = mapNormalizedToPlain(defaultNormalized, row);
    return row;
}
