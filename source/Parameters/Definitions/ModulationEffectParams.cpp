/*
 * Supplies one constant table per effect, giving each parameter its range, curve, step count,
 * flags and normalised default. Three local helpers cover the row shapes that recur; they, like
 * the rows written out in full, end in specRow, which adds the plain default. A table is built on
 * the first call of its function, and later calls return a reference to the same vector. specRow
 * stores no name or index, so a parameter is known only by its position in the table.
 */
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t kLM = L | M;

// A percentage 0..100 (or a symmetric one) moving linearly.
ModuleParamSpec percent(double defaultNormalized, double minValue = 0.0, int32_t flags = kLM)
{
    // The curve stays at its default of 1.0, so 0.35 gives 35. With minValue at -100 a default of
    // 0.5 gives 0, the centre.
    return rangeRow(defaultNormalized, minValue, 100.0, flags);
}

// An output level: 0.5 is unity (the effect applies 4 x level^2).
ModuleParamSpec level()
{
    // The row keeps the raw 0..1 level and leaves the squaring to the effect. By that formula the
    // default gives 4 x 0.25 = 1, and the top of the range gives 4.
    return specRow(0.5, 0.0, 1.0, 1.0, 0, kMappingIdentity, kLM);
}

// The LFO rate of the modulated delay effects (the plain value is rate^4 x 20 Hz when free).
ModuleParamSpec lfoRate()
{
    // The fourth power gives slow rates most of the travel: the default 0.25 is 0.25^4 x 20 =
    // 0.078 Hz, and half travel is only 1.25 Hz.
    return rangeRow(0.25, 0.0, 20.0, kLM, 4.0);
}

}  // namespace

// C++ initialises a function-local static once even if several threads make the first call
// together, so neither this table nor those below need a lock.
const std::vector<ModuleParamSpec>& fxFlangerParamSpecs()
{
    // Enable and swing carry no flags and beat sync just the modulatable one; the phaser and
    // chorus switches follow the same pattern. The width default of 0.5 is 180 degrees.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, 0),              // kParamEnable
        percent(1.0),                    // kParamWet
        switchRow(false, M),             // kParamBeatSync
        lfoRate(),                       // kParamRate
        percent(1.0),                    // kParamDepth
        percent(0.5),                    // kParamFeedback
        rangeRow(0.5, 0.0, 360.0, kLM),  // kParamWidth (degrees)
        level(),                         // kParamLevelOut
        switchRow(false, 0),             // kParamSwing
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxPhaserParamSpecs()
{
    // kParamNumPoles takes the whole numbers 1 to 18 in 17 steps. Its default is 3/17 as a
    // decimal, which lands on 1 + 17 x 0.176471 = 4 pairs, so a new step count needs a new
    // fraction. kParamDepth2 stays in 0..1, while kParamDepth is a percentage.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, 0),                                             // kParamEnable
        percent(1.0),                                                   // kParamWet
        switchRow(false, M),                                            // kParamBeatSync
        lfoRate(),                                                      // kParamRate
        percent(0.5),                                                   // kParamDepth
        specRow(0.5, 0.0, 1.0, 1.0, 0, kMappingIdentity, M),            // kParamDepth2
        specRow(0.5, 20.0, 18000.0, 1.0, 0, kMappingExponential, kLM),  // kParamFreq
        percent(0.8),                                                   // kParamFeedback
        rangeRow(0.5, 0.0, 360.0, kLM),                                 // kParamWidth (degrees)
        level(),                                                        // kParamLevelOut
        rangeRow(0.176471, 1.0, 18.0, kLM, 1.0, 17),                    // kParamNumPoles (pairs)
        switchRow(false, 0),                                            // kParamSwing
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxChorusParamSpecs()
{
    // The squared curve gives short times more travel: kParamDelay starts at 0.5^2 x 20 = 5 ms,
    // while kParamDepth starts at its full 26 ms. Feedback stops at 95, and its default is 9.5.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, 0),                                             // kParamEnable
        percent(0.5),                                                   // kParamWet
        switchRow(false, M),                                            // kParamBeatSync
        lfoRate(),                                                      // kParamRate
        rangeRow(0.5, 0.0, 20.0, kLM, 2.0),                             // kParamDelay (ms)
        rangeRow(0.0, 0.0, 20.0, kLM, 2.0),                             // kParamDelay2 (ms)
        rangeRow(1.0, 0.0, 26.0, kLM, 2.0),                             // kParamDepth (ms)
        rangeRow(0.1, 0.0, 95.0, kLM),                                  // kParamFeedback (%)
        specRow(0.5, 50.0, 20000.0, 1.0, 0, kMappingExponential, kLM),  // kParamFilt (Hz)
        level(),                                                        // kParamLevelOut
        switchRow(false, 0),                                            // kParamFiltMode: LPF, HPF
        switchRow(false, 0),                                            // kParamSwing
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxDelayParamSpecs()
{
    // Both times start at 0.001 + 0.5 x 0.625^4 = 0.077 s and cannot fall below 1 ms. The offsets
    // start at 1.0, the middle of 0.5..1.5, and kParamBW at 0.75 + 0.8 x 7.5 = 6.75. kParamMode
    // has three items, one more than its step count.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                             // kParamEnable
        percent(0.3),                                                   // kParamWet
        specRow(0.5, 40.0, 18000.0, 1.0, 0, kMappingExponential, kLM),  // kParamFreq (Hz)
        rangeRow(0.8, 0.75, 8.25, kLM),                                 // kParamBW
        switchRow(true, L),                                             // kParamBeatSync
        switchRow(false, L),                                            // kParamLink
        rangeRow(0.625, 0.001, 0.501, kLM, 4.0),                        // kParamTimeL (s)
        rangeRow(0.625, 0.001, 0.501, kLM, 4.0),                        // kParamTimeR (s)
        listRow(0.0, 2, L),                                             // kParamMode
        percent(0.4),                                                   // kParamFeedback
        rangeRow(0.5, 0.5, 1.5, kLM),                                   // kParamOffsetL
        rangeRow(0.5, 0.5, 1.5, kLM),                                   // kParamOffsetR
        level(),                                                        // kParamLevelOut
        switchRow(true, L),                                             // kParamHQ
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxHyperDParamSpecs()
{
    // The hyper rows run up to kParamLevelOut and the dimension rows follow. kParamUnison starts
    // at 4/7 x 7 = 4 but, having no steps, can rest between whole numbers.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                  // kParamEnable
        percent(0.5),                        // kParamWet
        percent(0.4),                        // kParamRate
        percent(0.25),                       // kParamDetune
        rangeRow(4.0 / 7.0, 0.0, 7.0, kLM),  // kParamUnison (no steps)
        listRow(0.0, 1, L),                  // kParamRetrig: Off, Retrig
        level(),                             // kParamLevelOut
        percent(0.5),                        // kParamDimESize
        percent(0.0),                        // kParamDimEWet
        level(),                             // kParamDimELevelOut
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxHyperParamSpecs()
{
    // Repeats the first seven rows of the FXHyperD table; the one difference is that 7 steps hold
    // kParamUnison to whole numbers. A default or range changed in one table must be changed in
    // the other to keep them alike.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                          // kParamEnable
        percent(0.5),                                // kParamWet
        percent(0.4),                                // kParamRate
        percent(0.25),                               // kParamDetune
        rangeRow(4.0 / 7.0, 0.0, 7.0, kLM, 1.0, 7),  // kParamUnison
        listRow(0.0, 1, L),                          // kParamRetrig
        level(),                                     // kParamLevelOut
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxDimEParamSpecs()
{
    // The last three rows of the FXHyperD table behind an enable switch, so kParamDimESize is row
    // 1 here but row 7 there.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),  // kParamEnable
        percent(0.5),        // kParamDimESize
        percent(0.0),        // kParamDimEWet
        level(),             // kParamDimELevelOut
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxBodeParamSpecs()
{
    // Shift, delay balance and output mix rest at 0, the centre of -100..100. The fifth power on
    // kParamDelayTime puts half travel at about 0.157 s of the 5 s range, and the default sits on
    // the 0.0005 s floor.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                           // kParamEnable
        percent(1.0),                                                 // kParamWet
        switchRow(false, L),                                          // kParamBeatSync
        percent(0.5, -100.0),                                         // kParamShift
        specRow(0.5, 0.1, 5000.0, 1.0, 0, kMappingExponential, kLM),  // kParamRange (Hz)
        level(),                                                      // kParamLevelOut
        rangeRow(0.0, 0.0005, 5.0, kLM, 5.0),                         // kParamDelayTime (s)
        percent(0.0),                                                 // kParamFeedback
        percent(0.5, -100.0),                                         // kParamDelayBalance
        switchRow(false, L),                                          // kParamSwapAB
        percent(0.5, -100.0),                                         // kParamOutputMix
        percent(1.0),                                                 // kParamOutputWidth
        percent(0.0),                                                 // kParamBlur
        listRow(0.0, 1, L),                                           // kParamRetrig: Off, Retrig
        switchRow(false, L),                                          // kParamMonoInput
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxReverbParamSpecs()
{
    // The squared curve puts the kParamDelay default at 0.35^2 x 250 = 30.6. kParamType has five
    // items for its 4 steps and, like the two switches, lacks the modulatable flag.
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                            // kParamEnable
        percent(0.2),                                                  // kParamWet
        percent(0.35),                                                 // kParamSize
        rangeRow(0.35, 0.0, 250.0, kLM, 2.0),                          // kParamDelay
        percent(0.0),                                                  // kParamFreq (low cut)
        percent(0.25),                                                 // kParamFeedback
        percent(0.35),                                                 // kParamFreqB (high cut)
        percent(0.2),                                                  // kParamWidth
        percent(0.7),                                                  // kParamFreqC
        percent(0.7),                                                  // kParamMode
        level(),                                                       // kParamLevelOut
        percent(0.7),                                                  // kParamVintageScale
        percent(0.7),                                                  // kParamVintageScaleB
        rangeRow(0.0, 0.0, 2.5, kLM, 5.0),                             // kParamPreDelay (s)
        switchRow(false, L),                                           // kParamPreDelayBeatSync
        listRow(0.0, 4, L | kParamFlagNamedValues, &ReverbTypeNames),  // kParamType
    };
    return rows;
}
