/*
 * Turns legacy parameter values, one row at a time, into members of a JSON preset body. A value is
 * first snapped to its step, then sent by its row to an effect in the rack, to an oscillator's
 * nested module or to an ordinary module. The legacy table supplies the names and the value
 * conversion, and a few rows add rules of their own. Some of those rules read or adjust members
 * already in the body, so the order in which rows are converted matters.
 */
#include "source/Controller/Legacy/LegacyPatchConverter.h"

#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <cmath>
#include <string_view>

namespace {

using json = nlohmann::json;

// Rows stored in fewer steps than they now have (or with a different step count) are rounded to
// their nearest step first: x := floor(scale * x + 0.5) / divisor.
bool quantizeStep(int32_t row, double& scale, double& divisor)
{
    struct Rule
    {
        std::initializer_list<int32_t> rows;
        double scale;
        double divisor;
    };
    // With 8 steps, x = 0.4 becomes floor(3.7) / 8 = 0.375. With 1 step, as in row 341, the value
    // becomes a switch that turns on at 0.5.
    static const Rule kRules[] = {
        {{3, 16, 171, 178, 179}, 8, 8},
        {{4, 17}, 24, 24},
        {{6, 19, 99}, 15, 15},
        {{44, 142}, 95, 95},
        {{94, 95, 102, 131, 326}, 2, 2},
        {{166, 167, 332, 333}, 48, 48},
        {{168, 169}, 23, 22},
        {{170}, 5, 5},
        {{320, 321}, 4, 4},
        {{329}, 31, 31},
        {{341}, 1, 1},
    };
    for (const Rule& rule : kRules)
        for (int32_t r : rule.rows)
            if (r == row) {
                scale = rule.scale;
                divisor = rule.divisor;
                return true;
            }
    return false;
}

double quantize(int32_t row, double x)
{
    if (row == 331)
        return x > 0.01 ? 1.0 : 0.0;
    double scale = 1.0;
    double divisor = 1.0;
    if (quantizeStep(row, scale, divisor))
        return std::floor(scale * x + 0.5) / divisor;
    return x;
}

// These number the first-generation effects as legacyFxIndex does. They are not rack positions;
// positions_ maps one to the other.
constexpr int32_t kReverb = 6;
constexpr int32_t kDistortion = 0;
constexpr int32_t kFilter = 8;
constexpr int32_t kCompressor = 5;
constexpr int32_t kEqualizer = 7;
constexpr int32_t kPhaser = 2;
// Frequencies of the distortion's and the filter's band now reach a little higher.
constexpr double kFrequencyRescale = 0.935672514619883;

}  // namespace

double legacyNumberOr(const json& object, const char* key, double fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

// Missing levels are created on access, and a position past the array's end fills the gap with
// nulls. That growth can move the elements, so don't hold the returned reference across a call for
// another effect.
json& LegacyPatchConverter::effectSlot(int32_t effect)
{
    return out_[rackKey_]["FX"][static_cast<size_t>(positions_[static_cast<size_t>(effect)])];
}

void LegacyPatchConverter::convertParam(int32_t row, double x)
{
    if (row < 0 || row >= kLegacyParamRows || row == 315 || row == 316 || row == 337 || row == 342 ||
        row == 330)
        return;
    x = quantize(row, x);
    const std::string key = legacyModuleKey(row);
    if (key.empty())
        return;
    // The pointer is dereferenced without a check, so rows outside the table must have returned by
    // now.
    const LegacyParamRow& entry = *legacyParamRow(row);
    const char* name = legacyParamName(row);
    if (const int32_t effect = legacyFxIndex(row); effect >= 0) {
        convertEffectParam(row, effect, key, name, x);
        return;
    }
    const std::string_view module = entry.module;
    if (module == "WTOsc" || module == "NoiseOsc" || module == "SubOsc") {
        if (name)
            out_["Oscillator" + std::to_string(entry.instance)][key]["plainParams"][name] =
                convertLegacyParamValue(row, x);
        return;
    }
    switch (row) {
    case 40:
    case 41:
    case 42:
    case 43: {
        // The first generation only chose between the filter and the master; a direct output set
        // by rows 317 and 319 stays.
        json& plain = out_[key]["plainParams"];
        // Only the sign of x counts: 0.2 and 1 both store the conversion of 0, while 0 stores that
        // of one third.
        if (!plain.contains(name))
            plain[name] = convertLegacyParamValue(row, x > 0.0 ? 0.0 : 1.0 / 3.0);
        return;
    }
    case 317:
    case 319:
        // An x of zero writes nothing, which leaves the choice to rows 40 to 43.
        if (x > 0.0)
            out_[key]["plainParams"][name] = convertLegacyParamValue(row, 2.0 / 3.0);
        return;
    case 338:
    case 339:
        // The sample-and-hold switches of the two chaos LFOs.
        if (x != 0.0 && !std::isnan(x))
            out_[row == 338 ? "LFO8" : "LFO9"]["plainParams"]["kParamType"] = LFOTypeNames.nameOfValue(4);
        return;
    default:
        if (name)
            out_[key]["plainParams"][name] = convertLegacyParamValue(row, x);
        return;
    }
}

void LegacyPatchConverter::convertEffectParam(int32_t row, int32_t effect, const std::string& key,
                                              const char* name, double x)
{
    json& target = effectSlot(effect)[key]["plainParams"];
    // The reverb's type must already be in target when this row arrives, otherwise the plate goes
    // unnoticed. A converted value of 40 is stored as 0.04, and the row's own parameter then gets
    // the conversion of 0.
    if (effect == kReverb && row == 83) {
        // The plate has its own predelay in seconds; its delay parameter is not used.
        const auto type = target.find("kParamType");
        if (type != target.end() && *type == "kPlate") {
            target["kParamPreDelay"] = convertLegacyParamValue(row, x).get<double>() * 0.001;
            x = 0.0;
        }
    }
    writeLegacyEffectParam(target, row, effect, x);
    if (effect == kEqualizer && row == 92)
        effectSlot(kPhaser)["FXPhaser"]["plainParams"]["kParamDepth2"] = legacyPhaserDepth2(x);
}

void writeLegacyEffectParam(json& target, int32_t row, int32_t effect, double x)
{
    if (effect == kDistortion && row == 99) {
        // The drive must have been written before row 99, since a later drive row would replace
        // the adjusted number. A drive of 40 becomes 47.5 and 100 stays 100; a second pass would
        // shift it again.
        if (convertLegacyParamValue(row, x) == "kDiode1" && target.contains("kParamDrive"))
            target["kParamDrive"] = legacyNumberOr(target, "kParamDrive", 0.0) * 0.875 + 12.5;
    } else if ((effect == kDistortion && row == 100) || (effect == kFilter && row == 143)) {
        // The scaling applies to the normalised value, before the table converts it, so 1.0 goes
        // in as about 0.936.
        x *= kFrequencyRescale;
    } else if (effect == kCompressor && row == 135) {
        target["kParamGain0"] = 4.6;
        target["kParamGain2"] = 4.6;
        target["kParamRatioBelow"] = 0.75;
        target["kParamCompensatedWetDry"] = 0.0;
    }
    if (const char* name = legacyParamName(row))
        target[name] = convertLegacyParamValue(row, x);
}

json legacyPhaserDepth2(double x)
{
    // The value is converted with the phaser's own specification, as x comes from an equaliser
    // row. An unknown name's negative index would make at() throw.
    static const int32_t depth2 = soundjson::paramIndexByName(FXPhaserParamNames, "kParamDepth2");
    return specValueToJson(fxPhaserParamSpecs().at(static_cast<size_t>(depth2)), x);
}
