/*
 * Builds the distortion effect's parameter table on the first call and hands out a reference to
 * that one table from then on.
 */
#include "source/Parameters/Definitions/DistortionParams.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"

// The rows stand in the order of the ids named beside them, so inserting or moving a row shifts
// the position of those after it.
const std::vector<ModuleParamSpec>& fxDistortionParamSpecs()
{
    constexpr int32_t L = kParamFlagClaimable;
    constexpr int32_t M = kParamFlagModulatable;
    // A list row takes its highest index, not a count: 2 covers Off, Pre and Post, so 17 covers 18
    // modes. The stage row runs from 1 to 16 in 15 steps.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                                     // kParamEnable
        rangeRow(1.0, 0.0, 100.0, L | M),                                       // kParamWet
        rangeRow(0.25, 0.0, 100.0, L | M),                                      // kParamDrive
        rangeRow(0.0, 0.0, 100.0, L | M),                                       // kParamLPHP
        listRow(0.0, 17, L | M | kParamFlagNamedValues, &DistortionModeNames),  // kParamMode
        specRow(0.5, 0.0, 1.0, 1.0, 0, kMappingIdentity, L | M),                // kParamFreq
        rangeRow(0.5, 0.075, 7.575, L | M, 2.0),                                // kParamBW
        listRow(0.0, 2, L | M),                                   // kParamPrePost: Off, Pre, Post
        specRow(0.5, 0.0, 1.0, 1.0, 0, kMappingIdentity, L | M),  // kParamLevelOut
        rangeRow(0.0, 1.0, 16.0, L | M, 1.0, 15),                 // kParamNumStages
        switchRow(false, L),                                      // kParamKeyTrack (private)
    };
    return rows;
}
