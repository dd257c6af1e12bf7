/*
 * Describes the parameters of the splitters, equaliser, utility, compressor and convolution
 * effects as ordered tables of rows. Each table is a function-local static: the first call builds
 * it, C++ makes that construction thread-safe, and later calls return a reference to the same
 * vector. A caller that wants different defaults must therefore work on a copy. Small helpers
 * supply the rows that the splitters share, and the crossover helper also serves the equaliser.
 * Row order carries meaning, because a row holds no id and is matched to one only by its position.
 */
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include "source/Parameters/Definitions/ModuleSpecRow.h"

namespace {

// The flags are single bits joined with |, so L | M sets both and a plain 0 sets neither.
constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;

// The default is a position on a logarithmic scale, not a fraction of the Hz range. With the
// limits from the header, 0.333 lands near 210 Hz, 0.561635971 near 1000 Hz and 0.666 near 2040
// Hz. Changing either limit moves all these defaults, since they are stored normalised.
ModuleParamSpec crossover(double defaultNormalized)
{
    return specRow(defaultNormalized, kCrossoverMinHz, kCrossoverMaxHz, 1.0, 0, kMappingExponential, L | M);
}

// Solo: -1 (none) up to the last band.
ModuleParamSpec solo(int32_t bands)
{
    // The span from -1 to bands - 1 is exactly bands wide, so passing bands as the step count
    // makes each step one whole number. For two bands the values are -1, 0 and 1, and the
    // normalised default 0.0 selects -1, no solo.
    return specRow(0.0, -1.0, bands - 1.0, 1.0, bands, kMappingPower, L);
}

// How many rack entries after the splitter belong to a band.
ModuleParamSpec moduleCount()
{
    // With 99 steps over 0 to 99 each step is one entry, and the default is an empty band. The row
    // is claimable but not modulatable.
    return specRow(0.0, 0.0, 99.0, 1.0, 99, kMappingPower, L);
}

}  // namespace

// One crossover separates two bands, so there are two bypass rows, two module counts and a solo
// row built for two bands. These must change together if the number of bands does.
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

// Three bands need two crossovers, by default near 210 Hz and 1000 Hz. The extra frequency row
// pushes the bypass rows to index 3, where the two-band table has them at index 2, so indexes
// cannot be shared between the splitter tables.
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

// This splitter has no crossover row, so its first bypass row is at index 1, directly after the
// enable switch. The solo and count rows still follow the two-band pattern.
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

// The two filters are interleaved, with both frequencies first, then both resonances, gains and
// types. The gain default 0.5 is the middle of -24 to 24, so it means 0, and the resonance default
// 0.6 means 60. The type lists share the range 0 to 2, but the last entry is a high-pass for the
// first filter and a low-pass for the second.
const std::vector<ModuleParamSpec>& fxEQParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                 // kParamEnable
        crossover(0.333),                   // kParamFreq1
        crossover(0.666),                   // kParamFreq2
        rangeRow(0.6, 0.0, 100.0, L | M),   // kParamReso1
        rangeRow(0.6, 0.0, 100.0, L | M),   // kParamReso2
        rangeRow(0.5, -24.0, 24.0, L | M),  // kParamGain1
        rangeRow(0.5, -24.0, 24.0, L | M),  // kParamGain2
        listRow(0.0, 2, L | M),             // kParamType1: Shelf, Peak, HPF
        listRow(0.0, 2, L | M),             // kParamType2: Shelf, Peak, LPF
        rangeRow(0.5, 0.0, 1.0, L | M),     // kParamLevelOut
    };
    return rows;
}

const std::vector<ModuleParamSpec>& fxUtilsParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                               // kParamEnable
        rangeRow(1.0, 0.0, 100.0, L | M),                                 // kParamWet
        rangeRow(0.5, 0.0, 1.0, L | M),                                   // kParamLevelOut
        rangeRow(0.5, 0.0, 800.0, L | M, 3.0),                            // kParamWidth
        rangeRow(0.5, -100.0, 100.0, L | M),                              // kParamBalance
        switchRow(false, L),                                              // kParamLFMono
        specRow(0.5, 20.25, 400.0, 1.0, 0, kMappingExponential, L | M),   // kParamLFXover
        specRow(0.0, 1.0, 400.0, 1.0, 0, kMappingExponential, L | M),     // kParamHPF
        specRow(1.0, 50.0, 20000.0, 1.0, 0, kMappingExponential, L | M),  // kParamLPF
        switchRow(false, L),                                              // kParamPolarityL
        switchRow(false, L),                                              // kParamPolarityR
    };
    return rows;
}

// The per-band rows come in groups of three that follow band order, and the suffixes count from 0
// in most groups but from 1 in the bypass groups. The crossover defaults come to about 128 Hz and
// 2500 Hz on their logarithmic ranges.
const std::vector<ModuleParamSpec>& fxCompParamSpecs()
{
    // Only the default differs between the three deadband rows. On the linear range 3 to 24,
    // 0.1904761905 gives 3 + 21 * 0.1904761905 = 7, and the other two give 11.6 and 5.3.
    const auto deadband = [](double d) { return rangeRow(d, 3.0, 24.0, L | M); };
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, L),                                                         // kParamEnable
        rangeRow(1.0, 0.0, 100.0, L | M),                                           // kParamWet
        rangeRow(0.5, 0.0, 1.0, L | M),                                             // kParamThresh
        specRow(0.75, 1.0, 1.0e6, 1.0, 0, kMappingReciprocal, L | M),               // kParamRatio
        rangeRow(0.3, 0.1, 1000.0, L | M, 2.0),                                     // kParamAttack
        rangeRow(0.3, 0.1, 1000.0, L | M, 2.0),                                     // kParamRelease
        rangeRow(0.0, 1.0, 31.0, L | M, 2.0),                                       // kParamMakeup
        listRow(0.0, 1, L),                                                         // kParamMultiband
        rangeRow(0.5, 0.0, 200.0, L | M),                                           // kParamThreshUD0
        rangeRow(0.5, 0.0, 200.0, L | M),                                           // kParamThreshUD1
        rangeRow(0.5, 0.0, 200.0, L | M),                                           // kParamThreshUD2
        rangeRow(0.5, 0.0, 1.0, L | M),                                             // kParamLevelOut
        specRow(0.3366159774, 20.0, 5000.0, 1.0, 0, kMappingExponential, L | M),    // kParamXoverLow
        specRow(0.5178517597, 300.0, 18000.0, 1.0, 0, kMappingExponential, L | M),  // kParamXoverHi
        rangeRow(0.5, -24.0, 24.0, L | M),                                          // kParamGain0
        rangeRow(0.5, -24.0, 24.0, L | M),                                          // kParamGain1
        rangeRow(0.5, -24.0, 24.0, L | M),                                          // kParamGain2
        rangeRow(0.0, 0.0, 1.0, L | M),                                             // kParamRatioBelow
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatio0
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatio1
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatio2
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatioBelow0
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatioBelow1
        rangeRow(1.0, 0.0, 1.0, L | M),                                             // kParamRatioBelow2
        deadband(0.1904761905),                                                     // kParamDeadband0
        deadband(0.4095238095),                                                     // kParamDeadband1
        deadband(0.1095238095),                                                     // kParamDeadband2
        switchRow(false, L),                                                        // kParamBypassDown1
        switchRow(false, L),                                                        // kParamBypassDown2
        switchRow(false, L),                                                        // kParamBypassDown3
        switchRow(false, L),                                                        // kParamBypassUp1
        switchRow(false, L),                                                        // kParamBypassUp2
        switchRow(false, L),                                                        // kParamBypassUp3
        switchRow(false, L),  // kParamLimiterLatencyComp
        switchRow(true, L),   // kParamCompensatedWetDry
    };
    return rows;
}

// The flags are less uniform here than in the other effects: the enable switch has none, and the
// minimum-phase switch is modulatable without being claimable. The size default 0.5 is the
// geometric middle of 10 and 1000, so it means 100 %. The trim default gives -34 + 40 * 0.4 = -18
// dB.
const std::vector<ModuleParamSpec>& fxConvParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        switchRow(true, 0),                                              // kParamEnable
        rangeRow(0.2, 0.0, 100.0, L | M),                                // kParamWet
        switchRow(false, M),                                             // kParamMinPhase
        specRow(0.5, 0.0, 1.0, 1.0, 0, kMappingIdentity, L | M),         // kParamLevelOut
        specRow(0.5, 10.0, 1000.0, 1.0, 0, kMappingExponential, L | M),  // kParamSize (%)
        rangeRow(0.0, 0.0, 3.0, L | M, 5.0),                             // kParamAttack (s)
        rangeRow(1.0, 0.0, 40.0, L | M, 5.0),                            // kParamDecay (s)
        rangeRow(0.4, -34.0, 6.0, L | M),                                // kParamIpTrim (dB)
        rangeRow(0.5, -100.0, 100.0, L | M),                             // kParamTone
        rangeRow(0.0, 0.0, 2.5, L | M, 5.0),                             // kParamPredelay (s)
        switchRow(false, L | M),                                         // kParamPredelayBeatSync
        rangeRow(0.0, 0.0, 100.0, L | M),                                // kParamDamping
    };
    return rows;
}
