// Writes first-generation parameter values into a preset body: one legacy row and value at a time,
// through the legacy parameter table, with the rows whose meaning needs more than the table.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

// Where each first-generation effect (0..9) sits in the rack's "FX" array.
using LegacyEffectPositions = std::array<int32_t, 10>;

class LegacyPatchConverter
{
public:
    // `positions` must be a permutation of 0..9: effect rows write into
    // out[rackKey]["FX"][positions[effect]].
    LegacyPatchConverter(nlohmann::json& out, const LegacyEffectPositions& positions,
                         std::string rackKey = "FXRack0")
        : out_(out), positions_(positions), rackKey_(std::move(rackKey))
    {}

    // Converts the normalised value x of legacy parameter `row` and writes it under its module's
    // "plainParams". Rows beyond the table and dropped rows write nothing.
    void convertParam(int32_t row, double x);

    // The effect object of a first-generation effect: out[rackKey]["FX"][positions[effect]].
    nlohmann::json& effectSlot(int32_t effect);

private:
    void convertEffectParam(int32_t row, int32_t effect, const std::string& key, const char* name, double x);

    nlohmann::json& out_;
    LegacyEffectPositions positions_;
    std::string rackKey_;
};

// Writes effect parameter `row` of first-generation effect `effect` into the effect's
// "plainParams" object, with the rules of the compressor's threshold, the distortion's first diode
// mode and the distortion's and filter's rescaled frequencies.
void writeLegacyEffectParam(nlohmann::json& target, int32_t row, int32_t effect, double x);
// The phaser's second depth that the equaliser's first gain x sets.
nlohmann::json legacyPhaserDepth2(double x);

// The member when it is a number, else the fallback.
double legacyNumberOr(const nlohmann::json& object, const char* key, double fallback);
