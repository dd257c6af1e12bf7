// Numbered sets of live parameter values: each set holds, for every module it knows, one slice of
// one double per parameter (the normalised value with modulation applied). The modulation matrix
// keeps one set per voice; modules shared by all voices read the set of the evaluation voice.
#pragma once

#include <cstdint>

class VellModule;

class ParameterValueSets
{
public:
    // The module's slice in set `set`, or null when the set or the module is unknown. Stays valid
    // until the sets are rebuilt.
    virtual double* moduleValues(int32_t set, const VellModule* module) = 0;

protected:
    ~ParameterValueSets() = default;
};
