/*
 * Maps normalized values to a plain range and back, and builds the text functions on that mapping.
 * valueText converts to plain first, then prefers a label over a number; parseText reads a
 * percentage as a normalized position and other text as a plain value. LogParameter replaces only
 * the two conversions, so the inherited text functions use its logarithmic mapping through the
 * virtual calls.
 */
#include "source/Parameters/ScaledParameter.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>

ScaledParameter::ScaledParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                 std::string_view units, vst3::UnitID unitId, int32_t flags,
                                 std::string_view shortTitle)
    : NorvaParameter(title, id, rangeSpec, units, unitId, flags, shortTitle), minValue(rangeSpec.minValue),
      maxValue(rangeSpec.maxValue), curve(rangeSpec.curve)
{}

ScaledParameter::ScaledParameter(std::string_view title, ParamID id, const TemplateParamSpec& templateSpec)
    : NorvaParameter(title, id, templateSpec), minValue(templateSpec.minValue),
      maxValue(templateSpec.maxValue), curve(templateSpec.curve)
{}

void ScaledParameter::addValueLabel(double value, const char* label)
{
    if (!label)
        return;
    for (ValueLabel& existing : valueLabels) {
        // Exact comparison keeps one entry per value, so labelFor finds the latest text.
        if (existing.value == value) {
            existing.text = label;
            return;
        }
    }
    valueLabels.push_back({value, label});
}

// The pointer refers into valueLabels and may dangle after another addValueLabel, so use or copy
// it at once.
const std::string* ScaledParameter::labelFor(double v) const
{
    for (const ValueLabel& label : valueLabels)
        if (label.value == v)
            return &label.text;
    return nullptr;
}

vst3::ParamValue ScaledParameter::toPlain(ParamValue x) const
{
    const double y = std::pow(clampNormalized(x), curve);
    const int32_t n = info().stepCount;
    // Splits the range into n + 1 equal zones of y: with n = 3, y = 0.5 gives step 2, and y = 1
    // would give 4 but is capped at 3. The top value is minValue + n; maxValue plays no part.
    if (n >= 1)
        return minValue + static_cast<double>(std::min(truncToInt64((n + 1) * y), static_cast<int64_t>(n)));
    return minValue + (maxValue - minValue) * y;
}

vst3::ParamValue ScaledParameter::toNormalized(ParamValue v) const
{
    const int32_t n = info().stepCount;
    double t;
    if (n >= 1)
        t = (v - minValue) / n;
    else
        t = maxValue == minValue ? 0.0 : (v - minValue) / (maxValue - minValue);
    return clampNormalized(std::pow(t, 1.0 / curve));
}

std::string ScaledParameter::valueText(ParamValue x) const
{
    const double v = toPlain(x);
    if (const std::string* label = labelFor(v))
        return *label;
    if (info().stepCount <= 1)
        return numberText(v);
    const int64_t i = truncToInt64(v);
    std::string text = (showPlusSign && i > 0) ? "+" : "";
    // The sign counts toward the field width: 5 with a plus sign and 3 digits gives one space,
    // then +5.
    return padLeft(text + std::to_string(i), displayDigits);
}

bool ScaledParameter::parseText(const std::string& text, ParamValue& x) const
{
    // A percentage bypasses the curve: on 0..200 with curve 2, 25% sets x = 0.25, which is plain
    // 12.5, not 50.
    if (readPercentEntry(text, x))
        return true;
    return parseScaled(text, x);
}

bool ScaledParameter::parseScaled(const std::string& text, ParamValue& x) const
{
    const std::string narrow = commasToPoints(text);
    if (info().stepCount <= 1) {
        double v = 0.0;
        if (!vst3::scanFirstDouble(narrow, v))
            return false;
        // The bounds may run downward, and std::clamp needs them ordered. Clamping also keeps the
        // base of the power in toNormalized from going negative, which would give NaN for a
        // fractional exponent.
        const double lo = std::min(minValue, maxValue);
        const double hi = std::max(minValue, maxValue);
        v = std::isnan(v) ? lo : std::clamp(v, lo, hi);
        x = toNormalized(v);
        return true;
    }
    vst3::int64 i = 0;
    if (!vst3::scanFirstInt64(narrow, i))
        return false;
    x = toNormalized(static_cast<double>(i));
    return true;
}

vst3::ParamValue LogParameter::toPlain(ParamValue x) const
{
    // Equal steps of x multiply by equal factors: from 20 to 20000, x = 0.5 gives about 632.5.
    // Neither curve nor stepCount is used.
    return minValue * std::pow(maxValue / minValue, x);
}

vst3::ParamValue LogParameter::toNormalized(ParamValue v) const
{
    return clampNormalized(std::log(v / minValue) / std::log(maxValue / minValue));
}
