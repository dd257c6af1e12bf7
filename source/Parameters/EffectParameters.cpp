/*
 * Effect parameters whose text, range or title goes beyond a plain scaled value. Several follow
 * another parameter: the constructor attaches to it, and update checks whether it sent the
 * message, adjusts the range and then calls changed. Compressor time and gain go through
 * LimiterWatch, which turns movements of the ratio into transitions of limit mode. The reverb
 * parameters follow the reverb type and let applyType set what depends on it.
 */
#include "source/Parameters/EffectParameters.h"

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>

using vst3::IDependent;

DelayOffsetParameter::DelayOffsetParameter(std::string_view title, ParamID id,
                                           const ModuleParamSpec& rangeSpec, int32_t flags,
                                           std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, 0, flags, shortTitle)
{
    precision = 3;
}

// Names the positions inside narrow windows and shows the rest as numbers. For example, 0.83 lies
// between 0.79 and 0.87 and reads Trip, while 0.9 falls to the base class.
std::string DelayOffsetParameter::valueText(ParamValue x) const
{
    if (x > 0.79) {
        if (x < 0.87)
            return "Trip";
        if (x > 0.99999)
            return "Dot";
        return ScaledParameter::valueText(x);
    }
    if (x > 0.12 && x < 0.2)
        return "Trip 1/2";
    if (x > 0.249 && x < 0.251)
        return "Dot 1/2";
    if (x > 0.49999 && x < 0.50001)
        return "---";
    return ScaledParameter::valueText(x);
}

// The values set here lie inside the windows of valueText, so a typed name reads back as the same
// name; change the two methods together. If both words occur, trip wins over dot.
bool DelayOffsetParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    const bool half = vst3::findIgnoreCase(text, "1/2") != std::string_view::npos;
    const bool triplet = vst3::findIgnoreCase(text, "trip") != std::string_view::npos;
    const bool dotted = vst3::findIgnoreCase(text, "dot") != std::string_view::npos;
    if (triplet) {
        x = half ? 0.16 : 0.83;
        return true;
    }
    if (dotted) {
        x = half ? 0.25 : 1.0;
        return true;
    }
    return ScaledParameter::parseText(text, x);
}

CompRatioParameter::CompRatioParameter(std::string_view title, const ModuleParamSpec& rangeSpec,
                                       int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, kRatioIndex, rangeSpec, {}, 0, flags, shortTitle)
{
    precision = 1;
}

// Interpolates the reciprocal, so 1/r moves in a straight line from 1/min to 1/max. With a range
// of 1 to 100, x = 0.5 gives 100 / 50.5, about 1.98.
vst3::ParamValue CompRatioParameter::toPlain(ParamValue x) const
{
    return minValue * maxValue / ((minValue - maxValue) * x + maxValue);
}

// Algebraic inverse of toPlain. The value must not be zero and the two ends must differ, since
// both go into the divisor.
vst3::ParamValue CompRatioParameter::toNormalized(ParamValue v) const
{
    return (v - minValue) * maxValue / ((maxValue - minValue) * v);
}

std::string CompRatioParameter::valueText(ParamValue x) const
{
    if (x >= kLimitThreshold)
        return "Limit";
    // Above 8 the text snaps to fixed ratios: 9 reads 8:1, 11 reads 10:1, 14 reads 16:1 and 20
    // reads 32:1. The parameter's value is not changed.
    double r = toPlain(x);
    if (r > 16.0)
        r = 32.0;
    else if (r >= 12.0)
        r = 16.0;
    else if (r >= 10.0)
        r = 10.0;
    else
        r = std::min(r, 8.0);
    return fixedText(r, r >= 2.0 ? 0 : precision) + ":1";
}

// Returns true only when the ratio crosses the limit threshold, not for every movement. The new
// state is stored before returning, so each crossing is reported once.
bool LimiterWatch::limitModeChanged(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (!ratioParam.changedBy(changedUnknown, message))
        return false;
    const bool limit = ratioParam.normalized() >= CompRatioParameter::kLimitThreshold;
    if (limit == limitMode)
        return false;
    limitMode = limit;
    return true;
}

CompTimeParameter::CompTimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     vst3::Parameter* ratioParam, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, "ms", 0, flags, shortTitle)
{
    precision = 1;
    limiter.attach(ratioParam, this);
}

void CompTimeParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (limiter.limitModeChanged(changedUnknown, message)) {
        // The factor applies to the current range, so entering and leaving must alternate. A
        // maximum of 1000 ms becomes 10 ms in limit mode and 1000 ms again afterwards; entering
        // twice would give 0.1 ms.
        const double factor = limiter.isLimiting() ? 0.01 : 100.0;
        setMin(minValue * factor);
        setMax(maxValue * factor);
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

CompGainParameter::CompGainParameter(std::string_view title, const ModuleParamSpec& rangeSpec,
                                     vst3::Parameter* ratioParam, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, kGainIndex, rangeSpec, "dB", 0, flags, shortTitle)
{
    precision = 1;
    limiter.attach(ratioParam, this);
}

void CompGainParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (limiter.limitModeChanged(changedUnknown, message)) {
        // These are linear gains, not decibels: 31 is about 29.8 dB and 63 about 36 dB.
        setMax(limiter.isLimiting() ? 63.0 : 31.0);
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

std::string CompGainParameter::valueText(ParamValue x) const
{
    const double gain = toPlain(x);
    if (const std::string* label = labelFor(gain))
        return *label;
    return numberText(20.0 * std::log10(gain));
}

bool CompGainParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    double db = 0.0;
    if (!vst3::scanFirstDouble(commasToPoints(text), db))
        return false;
    double gain = std::pow(10.0, db * 0.05);
    // An entry of 40 dB is a gain of 100 and ends at the maximum. Sorting the bounds keeps the
    // clamp valid for a range stored high to low.
    gain = std::clamp(gain, std::min(minValue, maxValue), std::max(minValue, maxValue));
    x = toNormalized(gain);
    return true;
}

ReverbScaledParameter::ReverbScaledParameter(ParamID id, const ModuleParamSpec& rangeSpec,
                                             std::vector<std::string> names, vst3::Parameter* typeParam,
                                             std::string_view units, vst3::UnitID unitId, int32_t flags)
    : ScaledParameter("Unset", id, rangeSpec, units, unitId, flags, "Unset"), typeNames(std::move(names))
{
    reverbType.attach(typeParam, this);
    retitle();
}

// Replaces what follows the colon, so repeated type changes do not pile up suffixes. With a type
// named Hall, "Unset" becomes "Unset: Rev Hall". An index outside the names leaves both titles
// alone.
void ReverbScaledParameter::retitle()
{
    if (typeIndex < 0 || typeIndex >= static_cast<int32_t>(typeNames.size()))
        return;
    std::string title = vst3::utf16ToUtf8(info().title, 128);
    title = title.substr(0, title.find(':'));
    title += ": Rev " + typeNames[static_cast<size_t>(typeIndex)];
    vst3::copyToUtf16Field(title, info().title, 128);
    vst3::copyToUtf16Field(title, info().shortTitle, 128);
}

// The view points into typeNames, so it must not outlive this parameter.
std::string_view ReverbScaledParameter::titleForType(int32_t type) const
{
    if (type < 0 || type >= static_cast<int32_t>(typeNames.size()))
        return {};
    return typeNames[static_cast<size_t>(type)];
}

void ReverbScaledParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (reverbType.changedBy(changedUnknown, message)) {
        // The index comes first because the steps below depend on it; changed comes last so that
        // listeners find range and title already updated.
        typeIndex = truncToInt32(reverbType.plain());
        applyType();
        retitle();
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

ReverbDelayParameter::ReverbDelayParameter(const ModuleParamSpec& rangeSpec, std::vector<std::string> names,
                                           vst3::Parameter* typeParam, vst3::UnitID unitId, int32_t flags)
    : ReverbScaledParameter(kPreDelayIndex, rangeSpec, std::move(names), typeParam, {}, unitId, flags)
{}

// Type 0 is in milliseconds and type 1 in seconds, so valueText appends the unit and the base
// class gets none. Other types keep the last range and show no unit.
void ReverbDelayParameter::applyType()
{
    if (typeIndex == 0) {
        setMin(0.0);
        setMax(250.0);
        setCurve(2.0);
        precision = 0;
        displayDigits = 2;
    } else if (typeIndex == 1) {
        setMin(0.75);
        setMax(11.25);
        setCurve(1.0);
        precision = 1;
        displayDigits = 0;
    }
}

std::string ReverbDelayParameter::valueText(ParamValue x) const
{
    std::string text = ScaledParameter::valueText(x);
    if (typeIndex == 0)
        text += " ms";
    else if (typeIndex == 1)
        text += " s";
    return text;
}
