/*
 * Shows and reads grain length and density, where a mode switch decides what the same normalised
 * value means. Outside mode 2 the texts come from the time and rate base classes; mode 2 puts a
 * percentage or a grain count in their place. When the switch changes, applyMode() runs before
 * dependents are told, so digits and range already fit the new mode when a text is asked for
 * again.
 */
#include "source/Parameters/GrainParameters.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>

GrainLengthParameter::GrainLengthParameter(std::string_view title, ParamID id,
                                           const ModuleParamSpec& rangeSpec, vst3::Parameter* dotted,
                                           vst3::Parameter* triplet, vst3::Parameter* modeParam,
                                           vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : GrainModeParameter(title, id, rangeSpec, SyncSwitches{nullptr, dotted, triplet}, unitId, flags,
                         shortTitle)
{
    precision = 2;
    msDisplay = true;
    // Without a switch applyMode() does not run: the mode stays 0 and displayDigits keeps its
    // inherited value.
    followMode(modeParam);
}

void GrainLengthParameter::applyMode()
{
    displayDigits = mode == 2 ? 3 : 0;
}

std::string GrainLengthParameter::valueText(ParamValue x) const
{
    if (mode != 2)
        return LFOParameter::valueText(x);
    // The lower branch starts at 5 % for x = 0; the upper one gives 200 % at 0.5 and 800 % at 1.
    const double amount = x >= 0.5 ? 800.0 * x * x : 795.0 * x * x + 5.0;
    return numberText(amount) + "%";
}

bool GrainLengthParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (mode != 2)
        return parseTime(text, x);
    double percent = 0.0;
    if (!vst3::scanFirstDouble(normalizeNumberTextUtf8(text), percent))
        return false;
    // NaN is replaced first because std::clamp would let it through.
    percent = std::isnan(percent) ? 5.0 : std::clamp(percent, 5.0, 800.0);
    // Inverts the two branches of valueText(): the factors are 1/800 and 1/795, so 200 gives
    // sqrt(0.25) = 0.5 and 5 gives 0.
    const double r =
        percent >= 200.0 ? std::sqrt(percent * 0.00125) : std::sqrt((percent - 5.0) * 0.0012578616352201257);
    x = clampNormalized(r);
    return true;
}

GrainDensityParameter::GrainDensityParameter(std::string_view title, ParamID id,
                                             const ModuleParamSpec& rangeSpec, vst3::Parameter* dotted,
                                             vst3::Parameter* triplet, vst3::Parameter* modeParam,
                                             vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : GrainModeParameter(title, id, rangeSpec, SyncSwitches{nullptr, dotted, triplet}, unitId, flags,
                         shortTitle)
{
    precision = 2;
    displayDigits = 4;
    followMode(modeParam);
}

void GrainDensityParameter::applyMode()
{
    // The limits persist in the base class, so leaving mode 2 has to put the record's own range
    // back.
    if (mode == 2) {
        setMin(0.0);
        setMax(30.0);
        setCurve(1.0);
    } else {
        setMin(spec->minValue);
        setMax(spec->maxValue);
        setCurve(spec->curve);
    }
}

std::string GrainDensityParameter::valueText(ParamValue x) const
{
    if (mode == 2)
        return ScaledParameter::valueText(x) + " Grains";
    return LFORateParameter::valueText(x);
}

bool GrainDensityParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (mode == 2)
        return ScaledParameter::parseText(text, x);
    return LFOParameter::parseText(text, x);
}
