/*
 * Describes the parameters of the synth engine's modules, from envelopes, LFOs and modulation
 * slots to oscillators, arpeggiator, clips and the effects rack, as ordered tables of rows. Local
 * helpers turn a normalised default, a plain range and flags into a row. Each table is built on
 * the first call to its function and shared by reference afterwards. Where instances of a module
 * start out differently, a function returns pairs of row index and normalised default, and
 * withDefaults applies such pairs to a copy of a table. Those indexes are written as numbers, so
 * row order must stay in step with them.
 */
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"

namespace {

constexpr int32_t L = kParamFlagClaimable;
constexpr int32_t M = kParamFlagModulatable;
constexpr int32_t V = kParamFlagNamedValues;
// Includes the modulatable bit but not the claimable one. The rows that use it run from -100 to
// 100 with the normalised default 0.5, which is a shift of 0, so an untouched modifier changes
// nothing.
constexpr int32_t kBipolarModifier = 8 | M;  // a bipolar shift of another module's value

// A row whose changes are smoothed: `smoothing` 1 or 2 chooses the processor's smoothing list.
ModuleParamSpec smoothed(ModuleParamSpec row, int32_t smoothing)
{
    row.deferNotify = smoothing;
    return row;
}

// Continuous power range.
ModuleParamSpec range(double defaultNormalized, double lo, double hi, int32_t flags, double curve = 1.0)
{
    return specRow(defaultNormalized, lo, hi, curve, 0, kMappingPower, flags);
}

// Whole steps between lo and hi.
ModuleParamSpec stepped(double defaultNormalized, double lo, double hi, int32_t steps, int32_t flags,
                        const ReflectiveEnum* names = nullptr)
{
    return specRow(defaultNormalized, lo, hi, 1.0, steps, kMappingPower, flags, names);
}

// The plain value equals the normalised one, both from 0 to 1. For a row such as a filter
// frequency or a rate the table therefore gives no real unit, and any conversion has to happen
// where the value is used.
ModuleParamSpec identity(double defaultNormalized, int32_t flags)
{
    return specRow(defaultNormalized, 0.0, 1.0, 1.0, 0, kMappingIdentity, flags);
}

// Equal moves of the control multiply the value by equal factors, so 0.5 is the geometric middle:
// 10 to 1000 gives 100. The lower limit has to be above zero for such a mapping to work.
ModuleParamSpec logRange(double defaultNormalized, double lo, double hi, int32_t flags)
{
    return specRow(defaultNormalized, lo, hi, 1.0, 0, kMappingExponential, flags);
}

}  // namespace

const std::vector<ModuleParamSpec>& envParamSpecs()
{
    // The stage times share the range 0 to 32 with a curve of 5.0, so their defaults are not
    // linear fractions: 0.5 for the decay does not mean 16.
    static const std::vector<ModuleParamSpec> rows = {
        smoothed(range(0.11, 0.0, 32.0, L | M, 5.0), 1),   // kParamAttack
        smoothed(range(0.0, 0.0, 32.0, L | M, 5.0), 1),    // kParamHold
        smoothed(range(0.5, 0.0, 32.0, L | M, 5.0), 1),    // kParamDecay
        smoothed(identity(1.0, L | M), 1),                 // kParamSustain
        smoothed(range(0.215, 0.0, 32.0, L | M, 5.0), 1),  // kParamRelease
        smoothed(range(0.4, 0.0, 100.0, M), 1),            // kParamCurve1
        smoothed(range(0.6, 0.0, 100.0, M), 1),            // kParamCurve2
        smoothed(range(0.6, 0.0, 100.0, M), 1),            // kParamCurve3
        smoothed(identity(0.0, L | M), 1),                 // kParamStart
        smoothed(identity(0.0, L | M), 1),                 // kParamEnd
        logRange(0.5, 10.0, 1000.0, 0),                    // kParamTimingScale
        stepped(0.0, 0.0, 1.0, 1, L),                      // kParamLegatoInverted
        stepped(0.0, 0.0, 1.0, 1, L),                      // kParamBeatSync
    };
    return rows;
}

// Flags vary row by row: only the rate is both claimable and modulatable, the shaping rows after
// it are modulatable only, and several switches have no flags. The mode default 0.5 selects index
// 1 of 0 to 2, and the grid default 0.25 gives 32 * 0.25 = 8 in both directions.
const std::vector<ModuleParamSpec>& lfoParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        range(0.5, 0.0, 100.0, L | M, 4.0),           // kParamRate
        range(0.0, 0.0, 100.0, M),                    // kParamSmooth
        range(0.0, 0.0, 4.0, M),                      // kParamRise
        range(0.0, 0.0, 4.0, M),                      // kParamDelay
        range(0.0, 0.0, 360.0, M),                    // kParamPhase
        stepped(0.5, 0.0, 2.0, 2, V, &LFOModeNames),  // kParamMode
        stepped(1.0, 0.0, 1.0, 1, L),                 // kParamBeatSync
        stepped(1.0, 0.0, 1.0, 1, 0),                 // kParamAnchored
        stepped(0.0, 0.0, 1.0, 1, L),                 // kParamDotted
        stepped(0.0, 0.0, 1.0, 1, L),                 // kParamTriplets
        stepped(0.25, 0.0, 32.0, 32, 0),              // kParamGridX
        stepped(0.25, 0.0, 32.0, 32, 0),              // kParamGridY
        stepped(0.0, 0.0, 1.0, 1, 0),                 // kParamMono
        stepped(0.0, 0.0, 4.0, 4, V, &LFOTypeNames),  // kParamType
        stepped(0.0, 0.0, 2.0, 2, 0),                 // kParamDirection
        logRange(0.5, 10.0, 1000.0, 0),               // kParamTimingScale
        stepped(0.0, 0.0, 1.0, 1, 0),                 // kParamTimingScaleSnap
        stepped(0.0, 0.0, 1.0, 1, L),                 // kParamRate10x
        stepped(0.0, 0.0, 1.0, 1, L),                 // kParamSwing
        stepped(1.0, 0.0, 1.0, 1, 0),                 // kParamDefaultMode
        stepped(0.0, 0.0, 1.0, 1, 0),                 // kParamPhaseSnap
    };
    return rows;
}

// Amount and both curve rows run from -100 to 100 and start at the middle, so a new slot has an
// amount of 0 while its output stands at 100. Only amount and output can be modulated; the rest
// are claimable settings.
const std::vector<ModuleParamSpec>& modSlotParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        range(0.5, -100.0, 100.0, L | M),  // kParamAmount
        range(1.0, 0.0, 100.0, L | M),     // kParamOut
        range(0.5, -100.0, 100.0, L),      // kParamCurveIn
        range(0.5, -100.0, 100.0, L),      // kParamAuxCurve
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamBipolar
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamAuxInverted
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamBypass
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamMainCurveData
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamAuxCurveData
        identity(0.5, L),                  // kParamDelayOffset
        stepped(0.0, 0.0, 1.0, 1, L),      // kParamDelayBeatSync
        range(0.0, 0.0, 100.0, L),         // kParamSmoothRise
        range(0.0, 0.0, 100.0, L),         // kParamSmoothFall
        stepped(1.0, 0.0, 1.0, 1, L),      // kParamSmoothLink
    };
    return rows;
}

// The type row covers indexes 0 to 106, so the list has 107 entries and a new one needs both the
// upper limit and the step count raised. That also changes what a stored normalised type means,
// because the position is a fraction of 106.
const std::vector<ModuleParamSpec>& filterParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        stepped(1.0, 0.0, 1.0, 1, L),                            // kParamEnable
        range(1.0, 0.0, 100.0, L | M),                           // kParamWet
        stepped(0.0, 0.0, 106.0, 106, L | V, &FilterTypeNames),  // kParamType
        identity(0.5, L | M),                                    // kParamFreq
        range(0.0, 0.0, 100.0, L | M),                           // kParamReso
        range(0.0, 0.0, 100.0, L | M),                           // kParamDrive
        range(0.0, 0.0, 100.0, L | M),                           // kParamVar
        range(0.5, 0.0, 100.0, L | M),                           // kParamStereo
        range(0.5, 0.0, 1.0, L | M),                             // kParamLevelOut
        range(0.0, 0.0, 1.0, L | M),                             // kParamX
        range(0.0, 0.0, 1.0, L | M),                             // kParamY
        stepped(0.0, 0.0, 1.0, 1, L),                            // kParamKeyTrack
        stepped(0.0, 0.0, 1.0, 1, L),                            // kParamPad
    };
    return rows;
}

// Overrides for the filter table as pairs of row index and normalised default: disabled instead of
// enabled, type 1 instead of 0, and a resonance of 10 instead of 0.
std::vector<std::pair<int32_t, double>> voiceFilterVariantDefaults()
{
    // These are positions in filterParamSpecs, counted from 0. A row inserted above one of them
    // makes the override land on a different parameter without any compile error.
    constexpr int32_t kEnable = 0, kType = 2, kReso = 4;
    // Calling the function rather than reading a global guarantees that the table has been built
    // by this point, even if this is its first use.
    const ModuleParamSpec& type = filterParamSpecs()[static_cast<size_t>(kType)];
    // The type is converted from its plain index through the row itself, giving 1 / 106, about
    // 0.0094. It therefore keeps selecting index 1 if types are added, which a written-out
    // fraction would not.
    return {{kEnable, 0.0}, {kType, plainToNormalized(1.0, type)}, {kReso, 0.1}};
}

// One table serves all oscillator types, so it mixes pitch, sample playback, slicing, unison and
// zone rows. Stepped defaults are easiest to read as plain values: loop mode 0.25 is index 1,
// unison range 1/24 of 48 is 2, slicing root note 3/8 of 8 is 3. Among the continuous rows, scan
// rate 0.625 is -100 + 200 * 0.625 = 25 and base tempo is 20 + 280 * 100 / 280 = 120.
const std::vector<ModuleParamSpec>& oscillatorParamSpecs()
{
    // Enable, volume and pitch track must stay at indexes 0, 1 and 9, because
    // oscillatorVariantDefaults addresses them by number. New rows are least disruptive at the
    // end.
    static const std::vector<ModuleParamSpec> rows = {
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamEnable
        range(0.75, 0.0, 1.0, L | M, 2.0),                          // kParamVolume
        range(0.5, -50.0, 50.0, L | M),                             // kParamPan
        stepped(0.5, -4.0, 4.0, 8, L | M),                          // kParamOctave
        stepped(0.5, -12.0, 12.0, 24, L | M),                       // kParamPitch
        range(0.5, -100.0, 100.0, L | M),                           // kParamFine
        range(0.5, -64.0, 64.0, L | M),                             // kParamCoarsePit
        identity(0.5, L | M),                                       // kParamPitchRatio
        range(0.5, -1000.0, 1000.0, L | M),                         // kParamHzOffset
        stepped(1.0, 0.0, 1.0, 1, L),                               // kParamPitchTrack
        identity(0.0, L | M),                                       // kParamStart
        identity(1.0, L | M),                                       // kParamEnd
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamReverse
        range(0.625, -100.0, 100.0, L | M),                         // kParamScanRate
        identity(0.5, L | M),                                       // kParamScanBPMRate
        range(0.0, 0.0, 100.0, L | M),                              // kParamScanKeyTrack
        identity(0.0, L | M),                                       // kParamPosition
        identity(0.0, L | M),                                       // kParamLoopStart
        identity(1.0, L | M),                                       // kParamLoopEnd
        identity(0.0, L | M),                                       // kParamLoopCrossfade
        stepped(0.25, 0.0, 4.0, 4, L | V, &LoopModeNames),          // kParamLoopMode
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamLoopStartLink
        stepped(0.0, 1.0, 100.0, 99, L | M),                        // kParamSlicingSingleSlice
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamSlicingPlayToEnd
        stepped(0.0, 1.0, 16.0, 15, L | M),                         // kParamUnison
        stepped(0.0, 0.0, 8.0, 8, L | V, &UnisonStackNames),        // kParamUnisonStack
        range(0.25, 0.0, 1.0, L | M, 2.0),                          // kParamDetune
        range(0.75, 0.0, 100.0, L | M),                             // kParamDetuneWid
        range(1.0, 0.0, 100.0, L | M),                              // kParamUnisonStereo
        range(0.0, 0.0, 100.0, L | M),                              // kParamUnisonSpan
        range(0.0, 0.0, 100.0, L | M),                              // kParamRandomStart
        range(0.5, -100.0, 100.0, L | M),                           // kParamUnisonWarp
        range(0.5, -100.0, 100.0, L | M),                           // kParamUnisonWarp2
        stepped(0.0, 0.0, 4.0, 4, L | V, &OscTypeNames),            // kParamType
        stepped(0.0, 0.0, 3.0, 3, L | V, &PitchModeNames),          // kParamPitchMode
        stepped(0.0, -1.0, 4.0, 5, L),                              // kParamPitchSource
        stepped(0.0, 0.0, 2.0, 2, L | V, &PitchRatioModModeNames),  // kParamPitchRatioModMode
        stepped(0.0, 0.0, 127.0, 127, L),                           // kParamKeyZoneMin
        stepped(1.0, 0.0, 127.0, 127, L),                           // kParamKeyZoneMax
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamKeyZoneFold
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamKeyZoneWarp
        stepped(0.0, 1.0, 127.0, 126, L),                           // kParamVelocityZoneMin
        stepped(1.0, 1.0, 127.0, 126, L),                           // kParamVelocityZoneMax
        stepped(0.0, 0.0, 4.0, 4, L | V, &DetuneModeNames),         // kParamDetuneMode
        stepped(1.0 / 24.0, 0.0, 48.0, 48, L),                      // kParamUnisonRange
        range(0.5, -2.0, 2.0, L),                                   // kParamUnisonRotate
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamUnisonSpanBipolar
        stepped(0.0, 0.0, 2.0, 2, L | V, &SlicingModeNames),        // kParamSlicingEnabled
        identity(0.5, L),                                           // kParamAutoSliceThreshold
        stepped(3.0 / 8.0, 0.0, 8.0, 8, L),                         // kParamSlicingRootNote
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamSlicingPlaySingleSlice
        stepped(1.0, 0.0, 1.0, 1, L),                               // kParamPitchBendTrack
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamLinkLoopLength
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamLoopEndsAtRelease
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamManualPositionMode
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamWrapPosition
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamScanBPMDivide
        identity(1.0, L),                                           // kParamScanRange
        stepped(0.0, 0.0, 1.0, 1, L),                               // kParamScanTempoLock
        range(100.0 / 280.0, 20.0, 300.0, L),                       // kParamBaseTempo
    };
    return rows;
}

// Gives the defaults in which one oscillator slot differs from the shared table, to be applied
// with withDefaults. Slot 0 starts enabled unless it belongs to an effect, slot 3 ignores pitch
// tracking and has a volume that depends on isFX, and slot 4 has its own volume in both cases.
// Other numbers, including negative ones, yield an empty list and keep the table unchanged.
std::vector<std::pair<int32_t, double>> oscillatorVariantDefaults(int32_t osc, bool isFX)
{
    constexpr int32_t kEnable = 0, kVolume = 1, kPitchTrack = 9;
    switch (osc) {
    case 0:
        // Both branches spell out the vector type because a bare braced list is not an expression
        // and cannot be an operand of the conditional operator.
        return isFX ? std::vector<std::pair<int32_t, double>>{}
                    : std::vector<std::pair<int32_t, double>>{{kEnable, 1.0}};
    case 3:
        // The volume is a normalised position on a row with curve 2.0, so 0.25 is not a quarter of
        // the plain range. The value 1.0 for effects is the top of that range.
        return {{kVolume, isFX ? 1.0 : 0.25}, {kPitchTrack, 0.0}};
    case 4:
        // 0.8660254038 is the square root of 0.75, and the volume row it overrides has a curve of
        // 2.0.
        return {{kVolume, 0.8660254038}};
    default:
        return {};
    }
}

// Takes the table by value, so the shared static rows stay untouched and the caller gets an
// independent vector. An empty list of overrides returns a plain copy. If an index appears twice,
// the later pair wins.
std::vector<ModuleParamSpec> withDefaults(std::vector<ModuleParamSpec> rows,
                                          const std::vector<std::pair<int32_t, double>>& defaults)
{
    for (const auto& [index, normalized] : defaults) {
        // The index must be from 0 to rows.size() - 1, as operator[] does not check it and a
        // negative number would turn into a huge one in the cast.
        ModuleParamSpec& row = rows[static_cast<size_t>(index)];
        row.defaultNormalized = normalized;
        // The row keeps its default in both forms, so the plain one has to be derived again from
        // the row's own range and curve. Setting only the normalised value would leave two
        // defaults that disagree.
        row.defaultPlain = mapNormalizedToPlain(normalized, row);
    }
    return rows;
}

// Two identical groups of amount, variation and menu come first, one for each warp, and both menus
// use the same name list with indexes 0 to 69. If that list grows, both rows need the new limit
// and step count. Initial phase starts at the middle of 0 to 360, which is 180.
const std::vector<ModuleParamSpec>& wtOscParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        identity(0.0, L | M),                                     // kParamWarp
        identity(0.0, L | M),                                     // kParamWarpVar
        stepped(0.0, 0.0, 69.0, 69, L | V, &WTWarpModeNames),     // kParamWarpMenu
        identity(0.0, L | M),                                     // kParamWarp2
        identity(0.0, L | M),                                     // kParamWarpVar2
        stepped(0.0, 0.0, 69.0, 69, L | V, &WTWarpModeNames),     // kParamWarpMenu2
        identity(0.0, L | M),                                     // kParamTablePos
        range(0.5, -100.0, 100.0, L | M),                         // kParamUnisonWTPos
        range(0.5, 0.0, 360.0, L | M),                            // kParamInitialPhase
        range(1.0, 0.0, 100.0, L | M),                            // kParamRandomPhase
        stepped(0.0, 0.0, 2.0, 2, L | V, &PhaseMemoryModeNames),  // kParamPhaseMemory
        stepped(0.0, 0.0, 1.0, 1, L),                             // kParamXfadeMode
        stepped(0.0, 0.0, 1.0, 1, L),                             // kParamPhaseLegato
        stepped(0.0, 0.0, 1.0, 1, L),                             // kParamWrapPhase
    };
    return rows;
}

// The fine row here spans -1 to 1, unlike the -100 to 100 of the row with the same trailing name
// in the oscillator table, so plain values cannot be carried from one to the other. Initial phase
// is likewise 0 to 100 here, not 0 to 360.
const std::vector<ModuleParamSpec>& noiseOscParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        identity(0.5, L | M),                               // kParamColor
        range(0.5, -1.0, 1.0, L | M),                       // kParamFine
        range(0.0, 0.0, 100.0, L | M),                      // kParamInitialPhase
        range(1.0, 0.0, 100.0, L | M),                      // kParamRandomPhase
        stepped(0.0, 0.0, 1.0, 1, L),                       // kParamOneShot
        stepped(0.0, 0.0, 4.0, 4, L | V, &NoiseTypeNames),  // kParamNoiseType
    };
    return rows;
}

// The shape row has six entries, indexes 0 to 5. Phase covers 0 to 360 and starts at 0, whereas
// the wavetable oscillator's phase row starts at 180.
const std::vector<ModuleParamSpec>& subOscParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        stepped(0.0, 0.0, 5.0, 5, L | V, &SubOscShapeNames),  // kParamShape
        range(0.0, 0.0, 360.0, L | M),                        // kParamInitialPhase
        stepped(0.0, 0.0, 1.0, 1, L),                         // kParamContiguousPhase
        stepped(0.0, 0.0, 1.0, 1, L),                         // kParamWrapPhase
    };
    return rows;
}

// The layout matches the first six rows of the wavetable oscillator's table, but the warp menus
// use a different name list that ends at index 53. The same normalised menu value therefore
// selects different entries in the two tables.
const std::vector<ModuleParamSpec>& sampleOscParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        identity(0.0, L | M),                                      // kParamWarp
        identity(0.0, L | M),                                      // kParamWarpVar
        stepped(0.0, 0.0, 53.0, 53, L | V, &SampleWarpModeNames),  // kParamWarpMenu
        identity(0.0, L | M),                                      // kParamWarp2
        identity(0.0, L | M),                                      // kParamWarpVar2
        stepped(0.0, 0.0, 53.0, 53, L | V, &SampleWarpModeNames),  // kParamWarpMenu2
    };
    return rows;
}

// The table has 23 rows: the enable switch at index 0, the modifiers at 1 to 14 and the remaining
// settings at 15 to 22. Adding a modifier to the loop moves each setting behind it by one.
const std::vector<ModuleParamSpec>& arpParamSpecs()
{
    // The lambda is called on the spot and runs only while the static is initialised, which lets a
    // loop build the rows and still leaves the finished table const.
    static const std::vector<ModuleParamSpec> rows = [] {
        std::vector<ModuleParamSpec> list;
        list.push_back(stepped(0.0, 0.0, 1.0, 1, 0));  // kParamEnabled
        for (int i = 1; i <= 14; ++i)                  // the bipolar modifiers of the active clip
            list.push_back(range(0.5, -100.0, 100.0, kBipolarModifier));
        list.push_back(stepped(0.0, 0.0, 11.0, 11, 0));            // kParamActiveClipID
        // Defaults written as fractions show the plain value: 11 / 14 selects index 11, and on the
        // next row 2 / 11 gives -3 + 2 = -1.
        list.push_back(stepped(11.0 / 14.0, 0.0, 14.0, 14, 0));    // kParamLaunchQuantize
        list.push_back(stepped(2.0 / 11.0, -3.0, 8.0, 11, 0));     // kParamMidiSelectOctave
        list.push_back(stepped(0.0, 0.0, 127.0, 127, L));          // kParamKeyZoneMin
        list.push_back(stepped(1.0, 0.0, 127.0, 127, L));          // kParamKeyZoneMax
        list.push_back(stepped(0.0, 0.0, 1.0, 1, L));              // kParamKeyZoneFold
        // This zone runs from 0 to 127, so 1 / 127 is needed to start at velocity 1. The
        // oscillator's zone begins at 1 and reaches the same value with a default of 0.0.
        list.push_back(stepped(1.0 / 127.0, 0.0, 127.0, 127, L));  // kParamVelocityZoneMin
        list.push_back(stepped(1.0, 0.0, 127.0, 127, L));          // kParamVelocityZoneMax
        return list;
    }();
    return rows;
}

// Holds 41 rows: 33 written out, then eight macro switches at indexes 33 to 40. None is claimable
// or modulatable; the only flag used is the one for named values. The fractions again give plain
// defaults, such as shape 1, retrigger rate 8, playback mode time 4 and phantom note 60.
const std::vector<ModuleParamSpec>& arpClipParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = [] {
        // Both shape rows use the same name list and must keep equal limits. Wrap transpose has no
        // negative side, so its default 0.5 means 12, while 0.5 on the offset and transpose rows,
        // which are centred on zero, means 0.
        std::vector<ModuleParamSpec> list = {
            stepped(1.0 / 19.0, 0.0, 19.0, 19, V, &ArpShapeNames),  // kParamShape
            stepped(0.5, -8.0, 8.0, 16, 0),                         // kParamOffset
            stepped(0.0, 0.0, 16.0, 16, 0),                         // kParamRepeats
            range(0.5, 0.0, 200.0, 0),                              // kParamGate
            stepped(1.0, 0.0, 1.0, 1, 0),                           // kParamLaunchRetrig
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamNoteRetrig
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamFirstNoteRetrig
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamBeatRetrig
            stepped(8.0 / 14.0, 0.0, 14.0, 14, 0),                  // kParamRetrigRate
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamLatch
            stepped(0.5, -24.0, 24.0, 48, 0),                       // kParamTransposeShift
            stepped(0.0, 0.0, 8.0, 8, 0),                           // kParamTransposeRange
            stepped(1.0 / 19.0, 0.0, 19.0, 19, V, &ArpShapeNames),  // kParamTransposeShape
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamVeloEnabled
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamVeloRetrig
            range(0.0, 0.0, 60.0, 0, 4.0),                          // kParamVeloDecay
            stepped(0.0, 1.0, 127.0, 126, 0),                       // kParamVeloTarget
            stepped(0.0, 0.0, 8.0, 8, V, &ClipPlaybackModeNames),   // kParamPlaybackMode
            stepped(4.0 / 6.0, 0.0, 6.0, 6, 0),                     // kParamPlaybackModeTime
            stepped(0.0, 0.0, 3.0, 3, V, &ArpStepActionNames),      // kParamStepAction
            stepped(0.0, 0.0, 2.0, 2, V, &ArpRangeWrapModeNames),   // kParamRangeWrapMode
            stepped(0.5, 0.0, 24.0, 24, 0),                         // kParamWrapTranspose
            stepped(0.0, 0.0, 24.0, 24, 0),                         // kParamWrapRange
            stepped(60.0 / 127.0, 0.0, 127.0, 127, 0),              // kParamWrapPhantomNote
            stepped(0.5, -48.0, 48.0, 96, 0),                       // kParamTranspose
            identity(0.5, 0),                                       // kParamRate
            stepped(1.0, 0.0, 1.0, 1, 0),                           // kParamBeatSync
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamDotted
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamTriplets
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamThru
            range(1.0, 0.0, 100.0, 0),                              // kParamChance
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamChancePre
            stepped(0.0, 0.0, 1.0, 1, 0),                           // kParamModWheelBipolar
        };
        // Appended last, so the macro switches follow the mod wheel switch, and a row added after
        // that switch in the list above would shift all eight.
        for (int macro = 0; macro < 8; ++macro)  // kParamMacro1Bipolar .. kParamMacro8Bipolar
            list.push_back(stepped(0.0, 0.0, 1.0, 1, 0));
        return list;
    }();
    return rows;
}

// The three modifiers start at a shift of 0. The octave row has the arpeggiator's range of -3 to 8
// but starts one lower, at -3 + 1 = -2. The span row has 12 steps because it runs from -1 to 11,
// and it starts at -1.
const std::vector<ModuleParamSpec>& clipPlayerParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        stepped(0.0, 0.0, 1.0, 1, 0),                        // kParamEnabled
        range(0.5, -100.0, 100.0, kBipolarModifier),         // kParamTranspose
        range(0.5, -100.0, 100.0, kBipolarModifier),         // kParamRate
        range(0.5, -100.0, 100.0, kBipolarModifier),         // kParamRegionOffset
        stepped(1.0, 0.0, 1.0, 1, 0),                        // kParamMonoClipTrigger
        stepped(1.0 / 11.0, -3.0, 8.0, 11, 0),               // kParamMidiSelectOctave
        stepped(0.0, -1.0, 11.0, 12, 0),                     // kParamSpanKeyboardClip
        stepped(1.0, 0.0, 1.0, 1, 0),                        // kParamMetronomeEnabled
        stepped(0.0, 0.0, 1.0, 1, V, &ClipRecordModeNames),  // kParamRecordMode
        stepped(7.0 / 9.0, 0.0, 9.0, 9, 0),                  // kParamRegionOffsetQuantize
    };
    return rows;
}

// Only transpose, rate and region offset are modulatable, and no row is claimable. Launch quantise
// starts at index 11 and playback mode time at index 4, the same plain defaults as in the
// arpeggiator tables; transpose starts at 0, the middle of -48 to 48.
const std::vector<ModuleParamSpec>& midiClipParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        stepped(0.0, 0.0, 8.0, 8, V, &ClipPlaybackModeNames),  // kParamPlaybackMode
        stepped(4.0 / 6.0, 0.0, 6.0, 6, 0),                    // kParamPlaybackModeTime
        stepped(11.0 / 14.0, 0.0, 14.0, 14, 0),                // kParamLaunchQuantize
        stepped(0.0, 0.0, 1.0, 1, 0),                          // kParamLaunchRetrig
        stepped(0.0, 0.0, 1.0, 1, 0),                          // kParamVelocityTrigger
        stepped(0.0, 0.0, 1.0, 1, 0),                          // kParamNoteGate
        stepped(0.0, 0.0, 3.0, 3, V, &SpanKeyboardModeNames),  // kParamSpanKeyboardMode
        stepped(0.5, -48.0, 48.0, 96, M),                      // kParamTranspose
        identity(0.5, M),                                      // kParamRate
        stepped(1.0, 0.0, 1.0, 1, 0),                          // kParamBeatSync
        stepped(0.0, 0.0, 1.0, 1, 0),                          // kParamDotted
        stepped(0.0, 0.0, 1.0, 1, 0),                          // kParamTriplets
        range(0.0, 0.0, 100.0, M),                             // kParamRegionOffset
    };
    return rows;
}

// Both rows are plain indexes without names or flags: 13 keys from 0 to 12 and 64 scales from 0 to
// 63, each starting at 0. The upper limits must be raised along with the step counts if entries
// are added.
const std::vector<ModuleParamSpec>& pitchQuantizerParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {
        stepped(0.0, 0.0, 12.0, 12, 0),  // kParamKey
        stepped(0.0, 0.0, 63.0, 63, 0),  // kParamScale
    };
    return rows;
}

// The rack has a single row without flags, a 0 to 1 value that starts at 0. It is still returned
// as a vector so that it can be handled like the other tables.
const std::vector<ModuleParamSpec>& fxRackParamSpecs()
{
    static const std::vector<ModuleParamSpec> rows = {identity(0.0, 0)};
    return rows;
}
