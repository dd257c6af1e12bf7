/*
 * Defines the parameter tables of the granular and spectral oscillator types as constant vectors,
 * built on first call and then shared by reference. The local helpers shorten the rows and all end
 * in specRow, which computes the plain default. Rows are known by position, so inserting one
 * shifts those behind it. In both tables the modulatable flag appears only in the leading block of
 * rows, and the settings after it go without.
 */
#include "source/Parameters/Definitions/SampleTypeParams.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t V = kParamFlagNamedValues;

ModuleParamSpec unit(int32_t flags)
{
    // Identity mapping without steps, so the plain value is the same 0..1 number as the normalised
    // one, starting at 0.
    return specRow(0.0, 0.0, 1.0, 1.0, 0, kMappingIdentity, flags);
}

// A percentage 0..100 (or -100..100) that modulation may move.
ModuleParamSpec percent(double defaultNormalized, double lo = 0.0)
{
    // A default of 0.5 with lo at -100 gives 0, so a symmetric amount starts neutral.
    return rangeRow(defaultNormalized, lo, 100.0, L | M);
}

ModuleParamSpec list(double defaultNormalized, int32_t steps, int32_t flags, const ReflectiveEnum* names)
{
    // steps is one less than the number of items: 53 stands for 54 entries. names may be null for
    // a list without value names, as kParamMaxNumGrains shows.
    return listRow(defaultNormalized, steps, flags, names);
}

}  // namespace

const std::vector<ModuleParamSpec>& granularOscParamSpecs()
{
    // Fourth-power curves favour small values: kParamDensity starts at 0.25^4 x 1000 = 3.9 and
    // kParamGrainLength at 0.5^4 x 10 = 0.625. Modulatable rows end at kParamRandomWarp2, row 21,
    // though the two warp menus among them lack the flag. kParamDensityMode starts on its last
    // item, 2. kParamMaxNumGrains starts at 10/11 x 11 = item 10 and is the one row with no flags.
    static const std::vector<ModuleParamSpec> rows = {
        unit(L | M),                                           // kParamWarp
        unit(L | M),                                           // kParamWarpVar
        list(0.0, 53, L | V, &GranularWarpModeNames),          // kParamWarpMenu
        unit(L | M),                                           // kParamWarp2
        unit(L | M),                                           // kParamWarpVar2
        list(0.0, 53, L | V, &GranularWarpModeNames),          // kParamWarpMenu2
        rangeRow(0.25, 0.0, 1000.0, L | M, 4.0),               // kParamDensity
        rangeRow(0.5, 0.0, 10.0, L | M, 4.0),                  // kParamGrainLength
        switchRow(false, L | M),                               // kParamGrainReverse
        percent(1.0),                                          // kParamWindowParam
        percent(0.5, -100.0),                                  // kParamWindowSkew
        list(0.0, 9, L | M | V, &GranularWindowShapeNames),    // kParamWindowShape
        percent(0.0),                                          // kParamRandomOffset
        percent(0.0),                                          // kParamRandomDir
        rangeRow(0.0, 0.0, 12.0, L | M, 4.0),                  // kParamRandomPitch
        percent(0.0),                                          // kParamRandomGrainLength
        percent(0.0),                                          // kParamRandomPan
        percent(0.0),                                          // kParamRandomGain
        percent(0.0),                                          // kParamRandomWindowAmount
        percent(0.0),                                          // kParamRandomWindowSkew
        percent(0.0),                                          // kParamRandomWarp
        percent(0.0),                                          // kParamRandomWarp2
        list(0.0, 2, L | V, &GranularLengthModeNames),         // kParamLengthMode
        list(1.0, 2, L | V, &GranularDensityModeNames),        // kParamDensityMode
        list(10.0 / 11.0, 11, 0, nullptr),                     // kParamMaxNumGrains
        list(0.0, 17, L | V, &GranularYAxisNames),             // kParamYAxisAssignment
        list(0.0, 3, L | V, &GranularUnisonTrigPatternNames),  // kParamUnisonTrigPattern
        switchRow(true, L),                                    // kParamJumpStartGrains
        switchRow(false, L),                                   // kParamDensityDotted
        switchRow(false, L),                                   // kParamDensityTriplet
        switchRow(false, L),                                   // kParamLengthDotted
        switchRow(false, L),                                   // kParamLengthTriplet
        switchRow(true, L),                                    // kParamLoopGrains
        switchRow(false, L),                                   // kParamLengthKeyTrack
    };
    return rows;
}

const std::vector<ModuleParamSpec>& spectralOscParamSpecs()
{
    // The first six rows follow the order of the granular table, but the warp menus have 88 items.
    // kParamFreqLo and kParamFreqHi share one range and start at opposite ends, 10 and 22050, so
    // the default band is the full range. The modulatable rows end at kParamFreqHi, row 9.
    static const std::vector<ModuleParamSpec> rows = {
        unit(L | M),                                                      // kParamWarp
        unit(L | M),                                                      // kParamWarpVar
        list(0.0, 87, L | V, &SpectralWarpModeNames),                     // kParamWarpMenu
        unit(L | M),                                                      // kParamWarp2
        unit(L | M),                                                      // kParamWarpVar2
        list(0.0, 87, L | V, &SpectralWarpModeNames),                     // kParamWarpMenu2
        percent(0.5, -100.0),                                             // kParamSpecFltShift
        percent(1.0),                                                     // kParamSpecFltWetDry
        specRow(0.0, 10.0, 22050.0, 1.0, 0, kMappingExponential, L | M),  // kParamFreqLo
        specRow(1.0, 10.0, 22050.0, 1.0, 0, kMappingExponential, L | M),  // kParamFreqHi
        switchRow(false, L),                                              // kParamPhaseLock
        switchRow(false, L),                                              // kParamTransients
        switchRow(false, L),                                              // kParamLoHiIsPost
        switchRow(false, L),                                              // kParamLoHiIsSmooth
        list(0.0, 7, L | V, &SpectralYAxisNames),                         // kParamYAxisAssignment
    };
    return rows;
}
