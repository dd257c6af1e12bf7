#include "source/Parameters/Definitions/EffectModuleParams.h"

#include "source/Parameters/Definitions/ModuleSpecRow.h"

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;

ModuleParamSpec crossover(double defaultNormalized)
{
    return specRow(defaultNormalized, kCrossoverMinHz, kCrossoverMaxHz, 1.0, 0, kMappingExponential, L | M);
}

// Solo: -1 (none) up to the last band.
ModuleParamSpec solo(int32_t bands)
{
    return specRow(0.0, -1.0, bands - 1.0, 1.0, bands, kMappingPower, L);
}

// How many rack entries after the splitter belong to a band.
ModuleParamSpec moduleCount()
{
    return specRow(0.0, 0.0, 99.0, 1.0, 99, kMappingPower, L);
}

}  // namespace

const std::vector<ModuleParamSpec>& fxSplitParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),   // kParamEnable
        crossover(0.333),     // kParamFreq
        switchRow(false, L),  // kParamBand1Bypass
        switchRow(false, L),  // kParamBand2Bypass
        solo(2),              // kParamSolo
        moduleCount(),        // kParamModuleCount1
        moduleCount(),        // kParamModuleCount2
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxSplit3ParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),      // kParamEnable
        crossover(0.333),        // kParamFreq
        crossover(0.561635971),  // kParamFreq2
        switchRow(false, L),     // kParamBand1Bypass
        switchRow(false, L),     // kParamBand2Bypass
        switchRow(false, L),     // kParamBand3Bypass
        solo(3),                 // kParamSolo
        moduleCount(),           // kParamModuleCount1
        moduleCount(),           // kParamModuleCount2
        moduleCount(),           // kParamModuleCount3
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxSplitMSParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),   // kParamEnable
        switchRow(false, L),  // kParamBand1Bypass
        switchRow(false, L),  // kParamBand2Bypass
        solo(2),              // kParamSolo
        moduleCount(),        // kParamModuleCount1
        moduleCount(),        // kParamModuleCount2
    };
    return rows;
}
