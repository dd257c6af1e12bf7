// The parameters of a first-generation patch: 343 normalised values in an order of their own, each
// row naming the current module parameter that receives it and how its value maps.
#pragma once

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>
#include <span>
#include <string>

struct ModuleParamSpec;

inline constexpr int32_t kLegacyParamRows = 343;
// The row a modulation slot names when it has no destination.
inline constexpr int32_t kLegacyNoDestination = 316;

// A stored value's whole part, truncated toward zero as the old format's readers did; a file's NaN
// reads as 0 and values past the integer range stop at its ends.
inline int32_t legacyWholePart(float x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483520.0f)
        return INT32_MAX;
    if (x <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

struct LegacyParamRow
{
    double defaultValue;  // normalised; what an older patch without the parameter gets
    double minValue;      // plain value at 0
    double maxValue;      // plain value at 1
    double curve;
    int32_t steps;                            // 0 = continuous
    int32_t mapping;                          // ParamMapping
    std::span<const char* const> valueNames;  // names of the plain values of a list; empty for numbers
    const char* module;                       // the current module type; empty for a dropped row
    int32_t instance;
    const char* param;  // the parameter's enumerator; null for a dropped row
};

// The row of a legacy parameter index; null beyond the table.
const LegacyParamRow* legacyParamRow(int32_t row);

// The normalised default of a row (0 beyond the table); the effect plug-in starts oscillator A and
// its filter routing off, the noise at 0.75 and the noise routing to the master.
double legacyParamDefault(bool isFX, int32_t row);

// The JSON key of the row's module: an effect's bare type ("FXReverb"), otherwise the type and its
// instance ("Oscillator0", "LFO8"); empty beyond the table.
std::string legacyModuleKey(int32_t row);

// The row's parameter index in its module's enumeration, or -1 (a dropped row, or a name the
// module does not have).
int32_t legacyParamIndex(int32_t row);
// The enumerator of that index, or null.
const char* legacyParamName(int32_t row);

// The first-generation effect (0 distortion .. 9 hyper/dimension) whose parameter the row is, or -1.
int32_t legacyFxIndex(int32_t row);
// The module type of first-generation effect 0..9 ("FXDistortion" .. "FXHyperD"), or null.
const char* legacyFxTypeName(int32_t effect);

// The row's plain value of a normalised one, as the name of that value for a list row.
nlohmann::json convertLegacyParamValue(int32_t row, double x);

// A normalised value mapped to the module parameter's plain value: the name of that value where
// the parameter's values have names, else the number.
nlohmann::json specValueToJson(const ModuleParamSpec& spec, double x);
// The same through the LFO module's parameter `param`.
nlohmann::json lfoSpecValueToJson(int32_t param, double x);
