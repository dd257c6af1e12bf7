#pragma once

#include <cstdint>

// The range record of one editor template parameter.
struct TemplateParamSpec
{
    double defaultNormalized = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double curve = 1.0;
    int32_t steps = 1;
    int32_t mapping = 0;
    int32_t flags = 0;  // bit 0: stored with the preset and the controller state
};
