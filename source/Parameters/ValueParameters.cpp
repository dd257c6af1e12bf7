/*
 * Converts between normalised values and text for parameters with special words, suffixes or
 * ranges that depend on another parameter. The text methods treat their special cases first and
 * leave the rest to ScaledParameter or ListParameter. The two classes that watch a switch or
 * multiplier change their own bounds in update, then notify dependents, since the same normalised
 * value now stands for a different plain one.
 */
#include "source/Parameters/ValueParameters.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>

using vst3::IDependent;

PercentParameter::PercentParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle)
{
    precision = 0;
}

std::string PercentParameter::valueText(ParamValue x) const
{
    // Tests the normalised value, so "--" marks the low end of the range, whatever plain value
    // lies there.
    if (x == 0.0)
        return "--";
    return ScaledParameter::valueText(x) + "%";
}

bool PercentParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (text == "--") {
        x = 0.0;
        return true;
    }
    return ScaledParameter::parseText(text, x);
}

MatrixSliderParameter::MatrixSliderParameter(std::string_view title, ParamID id,
                                             const ModuleParamSpec& rangeSpec, int32_t flags,
                                             std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, kMatrixUnitId, flags, shortTitle)
{
    precision = 0;
}

std::string MatrixSliderParameter::valueText(ParamValue x) const
{
    // Tests the plain value, unlike PercentParameter, so "--" marks zero wherever it falls in the
    // range; parseText accordingly maps "--" to toNormalized(0.0).
    if (toPlain(x) == 0.0)
        return "--";
    return ScaledParameter::valueText(x) + "%";
}

bool MatrixSliderParameter::parseText(const std::string& text, ParamValue& x) const
{
    double v = 0.0;
    if (vst3::scanFirstDouble(commasToPoints(text), v)) {
        double result = toNormalized(v);
        // An entry ending in "st" has its distance from the middle scaled down: a normalised 0.9
        // becomes 0.4 * 0.78125 + 0.5 = 0.8125, while 0.5 stays where it is. The size test keeps
        // substr from starting before the text.
        if (text.size() >= 2 && vst3::equalsIgnoreCase(std::string_view(text).substr(text.size() - 2), "st"))
            result = (result - 0.5) * 0.78125 + 0.5;
        x = result;
        return true;
    }
    if (text == "--") {
        x = toNormalized(0.0);
        return true;
    }
    return false;
}

SwingParameter::SwingParameter(std::string_view title, const ModuleParamSpec& rangeSpec, int32_t flags,
                               std::string_view shortTitle)
    : ScaledParameter(title, kSwingParamID, rangeSpec, {}, 0, flags, shortTitle)
{
    precision = 1;
}

std::string SwingParameter::valueText(ParamValue x) const
{
    // The tolerance is in normalised units: 0.496 reads "OFF", 0.494 shows its number.
    if (std::fabs(x - 0.5) <= 0.005)
        return "OFF";
    return ScaledParameter::valueText(x) + "%";
}

bool SwingParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (text == "off") {
        x = 0.5;
        return true;
    }
    return ScaledParameter::parseText(text, x);
}

bool BarDivisionParameter::parseText(const std::string& entered, ParamValue& x) const
{
    std::string text = vst3::toLowerAscii(entered);
    const long n = std::atol(text.c_str());
    // Entries of one or two characters that start with a positive number count bars: "4" becomes
    // "4 bars" and "1" becomes "bar". Longer text such as "1/4" is kept, although atol reads a 1
    // from it.
    if (text.size() < 3 && n > 0)
        text = n == 1 ? "bar" : std::to_string(n) + " bars";
    std::string joined;
    for (char c : text) {
        // Blanks before a 't' are removed, so "1/4 t" and "1/4t" reach the list lookup as the same
        // text.
        if (c == 't')
            while (!joined.empty() && std::isspace(static_cast<unsigned char>(joined.back())))
                joined.pop_back();
        joined += c;
    }
    return ListParameter::parseText(joined, x);
}

LoopEndParameter::LoopEndParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   std::string_view units, vst3::Parameter* switchParam, vst3::UnitID unitId,
                                   int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, units, unitId, flags, shortTitle)
{
    rangeSwitch.attach(switchParam, this);
}

void LoopEndParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (rangeSwitch.changedBy(changedUnknown, message)) {
        // Only the lower bound moves, and only a switch value of exactly 1 opens the negative
        // half. Until the first change message the bound given by the spec applies.
        setMin(rangeSwitch.normalized() == 1.0 ? -100.0 : 0.0);
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

ScanRateParameter::ScanRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     vst3::Parameter* multiplierParam, vst3::UnitID unitId, int32_t flags)
    : ScaledParameter(title, id, rangeSpec, "%", unitId, flags, {})
{
    precision = 0;
    displayDigits = 3;
    multiplier.attach(multiplierParam, this);
}

void ScanRateParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    // The answer is kept because it is needed on both sides of the base call: the range has to be
    // in place before it, and the notification follows it.
    const bool fromMultiplier = multiplier.changedBy(changedUnknown, message);
    if (fromMultiplier) {
        // The multiplier's plain value is an exponent cut to a whole number: 3.9 counts as 3 and
        // gives a factor of 8, -1 gives 0.5. Both bounds are computed from the spec, so successive
        // changes do not accumulate.
        const double m = std::exp2(truncToInt32(multiplier.plain()));
        setMin(m * spec->minValue);
        setMax(m * spec->maxValue);
    }
    NorvaParameter::update(changedUnknown, message);
    if (fromMultiplier)
        changed(IDependent::kChanged);
}

ScanBPMRateParameter::ScanBPMRateParameter(std::string_view title, ParamID id,
                                           const ModuleParamSpec& rangeSpec, vst3::UnitID unitId)
    : ListParameter(title, id, rangeSpec, {}, unitId,
                    vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList, {})
{}

bool ScanBPMRateParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    // List names are tried before the numeric reading, which looks only at the first number in the
    // text and would take a name like "1/4" as 1.
    if (ListParameter::parseText(text, x))
        return true;
    double v = 0.0;
    if (!vst3::scanFirstDouble(commasToPoints(text), v))
        return false;
    // Each doubling moves one step down from index 3: 1 gives 3, 8 gives 0 and 0.125 gives 6; 3
    // rounds to two doublings and gives 1. Zero yields an infinite index that clamps to 6, while a
    // negative number yields NaN and is refused.
    const double index = 3.0 - std::round(std::log2(v));
    if (std::isnan(index))
        return false;
    x = toNormalized(std::clamp(index, 0.0, 6.0));
    return true;
}
