// The patch record of a first-generation program as the conversion steps share it: its fields'
// offsets, the two parameter arrays and the modulation slots.
#pragma once

#include "source/Controller/Legacy/LegacyPatchConverter.h"
#include "source/Controller/Legacy/LegacyRecord.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <vector>

struct LegacyImportContext;

namespace legacypatch {

// Record offsets.
inline constexpr size_t kModSlotsLow = 0;
inline constexpr size_t kModSlotsHigh = 20704;
inline constexpr size_t kModSlotSize = 40;
inline constexpr size_t kLfoBankLow = 640;
inline constexpr size_t kFlexBank = 7024;
inline constexpr size_t kParamsA = 13408;
inline constexpr size_t kControllersA = 14400;
inline constexpr size_t kEffects = 14700;
inline constexpr size_t kEffectSize = 68;
inline constexpr size_t kEffectPositions = 15328;
inline constexpr size_t kWavetablePaths = 15368;
inline constexpr size_t kNoisePath = 16392;
inline constexpr size_t kScalingCurves = 16928;
inline constexpr size_t kWavetableSizes = 18792;
inline constexpr size_t kInterpolateFlags = 18800;
inline constexpr size_t kPresetName = 18802;
inline constexpr size_t kChunkVersion = 18836;
inline constexpr size_t kOverviewPositions = 18840;
inline constexpr size_t kAuthor = 18848;
inline constexpr size_t kDescription = 18896;
inline constexpr size_t kLocks = 19024;
inline constexpr size_t kMacroNames = 19040;
inline constexpr size_t kParamsB = 18256;
inline constexpr size_t kControllersB = 21344;
inline constexpr size_t kTuningSize = 21472;
inline constexpr size_t kTuningName = 21476;
inline constexpr size_t kMpe = 21524;
inline constexpr size_t kStoredPhases = 21528;
inline constexpr size_t kSubPhase = 21800;
inline constexpr size_t kNoiseLoopback = 21808;
inline constexpr size_t kNoiseBoundary = 21816;
inline constexpr size_t kNoiseChannels = 21824;
inline constexpr size_t kNoiseSize = 21828;
inline constexpr size_t kProductVersion = 21832;
inline constexpr size_t kNoiseDetune = 21840;
inline constexpr size_t kLfoBankHigh = 21848;
inline constexpr size_t kPointMods = 28232;
inline constexpr size_t kPointModSize = 44;
inline constexpr size_t kPointModCount = 33864;
inline constexpr size_t kEffectLfoPhases = 33868;
inline constexpr size_t kHyperLfoValues = 33888;
inline constexpr size_t kLfoCurves = 34016;
inline constexpr size_t kFlexCurves = 126496;
inline constexpr size_t kDistortionCurves = 149616;

inline constexpr int32_t kSlots = 32;
inline constexpr int32_t kEffectCount = 10;

inline size_t modSlotOffset(int32_t slot)
{
    return slot < 16 ? kModSlotsLow + kModSlotSize * size_t(slot)
                     : kModSlotsHigh + kModSlotSize * size_t(slot - 16);
}

// One conversion's record, output and what its steps hand on to later ones.
struct Patch
{
    Patch(const LegacyImportContext& context, nlohmann::json& out, LegacyRecord& record,
          const LegacyEffectPositions& positions, float version, bool fileIsEffect)
        : context(context), out(out), record(record), converter(out, positions), positions(positions),
          version(version), fileIsEffect(fileIsEffect)
    {}

    const LegacyImportContext& context;
    nlohmann::json& out;
    LegacyRecord& record;
    LegacyPatchConverter converter;
    LegacyEffectPositions positions;
    float version;
    bool fileIsEffect;
    // Each slot's destination row after the conversion (-1 for none).
    std::array<int32_t, kSlots> slotDestinations{};
    // {effect, parameter index} of the MIDI map's effect proxies.
    std::vector<std::pair<int32_t, int32_t>> proxies;

    // Legacy parameter i of the first array (13408 + 4i; older records reach past index 247) and
    // of the second (18256 + 4i, i >= 248).
    float a(int32_t i) const { return record.readFloat(kParamsA + 4 * size_t(i)); }
    void setA(int32_t i, float x) { record.writeFloat(kParamsA + 4 * size_t(i), x); }
    float b(int32_t i) const { return record.readFloat(kParamsB + 4 * size_t(i)); }
    void setB(int32_t i, float x) { record.writeFloat(kParamsB + 4 * size_t(i), x); }
    // The version widened, for the bounds the first generation compared in double precision.
    bool below(double bound) const { return double(version) < bound; }
    nlohmann::json& slot(int32_t i) { return out["ModSlot" + std::to_string(i)]; }
};

// Brings an older record up to the newest first-generation layout (and writes the few keys that
// depend only on the version).
void upgradeRecord(Patch& patch);
// A stepped value stored on a grid of `stored` steps put on one of `current` steps, in single
// precision: int(x * stored + 0.5) / current.
float requantize(float x, float stored, float current);
// Writes the default slot `index` into slot `slot` of the record.
void initLegacyModSlot(LegacyRecord& record, int32_t slot, int32_t index);

// A slot's curve shape byte (128 straight) as the slot's curve value, -100..100.
double legacyCurveShape(uint8_t shape);

// The structural parts of the conversion, in the order the conversion runs them.
void convertPointModAssignments(Patch& patch);
void convertModSlots(Patch& patch);
void convertMidiMap(Patch& patch);
void convertEffectSwitches(Patch& patch);
void removeUnusedEffects(Patch& patch);
void writeProxyParams(Patch& patch);
void correctOscillatorDestinations(Patch& patch);
void correctFilterDestinations(Patch& patch);

}  // namespace legacypatch
