/*
 * Shows and reads a time scaling as a percentage or, while a watched switch is on, as one of a
 * fixed row of factor names. The switch state is cached by update and steers both directions of
 * the text conversion; whatever is not a factor name falls through to the percentage reading.
 */
#include "source/Parameters/TimeScalingParameter.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The order is the mapping: step i stands for the normalised value i / 18, so "1" at index 9 sits
// at 0.5.
constexpr const char* kSnapLabels[LFOTimeScalingParameter::kNumSnapSteps] = {
    "1/8",  "1/7", "1/6", "1/5", "1/4", "1/3", "1/2", "2/3", "3/4", "1",
    "1.33", "1.5", "2",   "3",   "4",   "5",   "6",   "7",   "8",
};

}  // namespace

TimeScalingParameter::TimeScalingParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                                           int32_t flags)
    : LogParameter(title, id, spec, {}, kVoicePanelUnitId, flags)
{
    precision = 0;
}

std::string TimeScalingParameter::valueText(ParamValue x) const
{
    return NorvaParameter::valueText(toPlain(x)) + "%";
}

bool TimeScalingParameter::parseText(const std::string& text, ParamValue& x) const
{
    std::string number = normalizeNumberTextUtf8(text);
    std::erase(number, '%');
    size_t start = 0;
    while (start < number.size() && std::isspace(static_cast<unsigned char>(number[start])))
        ++start;
    double v = 0.0;
    // Refusing NaN here matters because clamp would let it through; on failure x is left
    // untouched.
    if (!vst3::readDouble(number, start, v) || std::isnan(v))
        return false;
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    x = toNormalized(v);
    return true;
}

void LFOTimeScalingParameter::setSnapSwitch(vst3::Parameter* snapSwitch)
{
    snapSource.attach(snapSwitch, this);
}

void LFOTimeScalingParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (snapSource.changedBy(changedUnknown, message)) {
        snap = snapSource.normalized() != 0.0;
        changed(vst3::IDependent::kChanged);
    }
    TimeScalingParameter::update(changedUnknown, message);
}

const char* LFOTimeScalingParameter::snapLabel(int32_t i)
{
    return i >= 0 && i < kNumSnapSteps ? kSnapLabels[i] : nullptr;
}

std::string LFOTimeScalingParameter::valueText(ParamValue x) const
{
    if (!snap)
        return TimeScalingParameter::valueText(x);
    // The clamp keeps i within 0..18. Outside that snapLabel returns null, from which a
    // std::string must not be built.
    const auto i = static_cast<int32_t>(std::lround(clampNormalized(x) * (kNumSnapSteps - 1)));
    return snapLabel(i);
}

bool LFOTimeScalingParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (snap) {
        for (int32_t i = 0; i < kNumSnapSteps; ++i) {
            // The match is exact and comes before the percentage reading: while snapping, "2" is
            // the factor at step 12 (12 / 18 = 0.667), not 2 %.
            if (text == kSnapLabels[i]) {
                x = static_cast<double>(i) / (kNumSnapSteps - 1);
                return true;
            }
        }
    }
    return TimeScalingParameter::parseText(text, x);
}
