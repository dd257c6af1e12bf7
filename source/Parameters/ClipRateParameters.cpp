/*
 * Converts and prints the rate of clips and of the arpeggiator. ClipRateParameter reads its
 * normalized value as a note division when synced and as a time otherwise. ArpRateParameter adds a
 * third reading, a frequency in Hz, used when neither sync nor step mode is on, and passes the
 * other two cases to its base. Its mode parameter selects the division range, the name function
 * and the maximum, so readMode has to run whenever that parameter changes.
 */
#include "source/Parameters/ClipRateParameters.h"

#include "source/Core/Math/ClipRate.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <array>
#include <cmath>

using vst3::IDependent;

namespace {

constexpr int32_t kFirstArpStep = 15;
constexpr std::array<std::string_view, 27> kArpStepNames = {
    "bar",  "3/4",   "bar t", "1/2",   "3/8",   "1/3",   "1/4",   "3/16",   "1/6",
    "1/8",  "3/32",  "1/12",  "1/16",  "3/64",  "1/24",  "1/32",  "3/128",  "1/48",
    "1/64", "3/256", "1/96",  "1/128", "3/512", "1/192", "1/256", "3/1024", "1/384",
};

std::string clipDivisionName(int32_t index)
{
    return std::string(clipRateName(index));
}

std::string arpDivisionName(int32_t index)
{
    return std::string(arpStepName(index));
}

}  // namespace

// Index 15 gives "bar" and index 41 the last name, "1/384"; an index outside that range gives an
// empty view.
std::string_view arpStepName(int32_t index)
{
    const int32_t k = index - kFirstArpStep;
    if (k < 0 || k >= static_cast<int32_t>(kArpStepNames.size()))
        return {};
    return kArpStepNames[static_cast<size_t>(k)];
}

ClipRateParameter::ClipRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     const SyncSwitches& switches, vst3::UnitID unitId,
                                     std::string_view shortTitle)
    : LFOParameter(title, id, rangeSpec, switches, unitId,
                   vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden, shortTitle)
{
    divisionName = clipDivisionName;
    barShorthand = false;
    precision = 1;
    msDisplay = true;
    dottedAllowed = false;
    tripletsAllowed = false;
}

vst3::ParamValue ClipRateParameter::toPlain(ParamValue x) const
{
    if (synced)
        return clipRateToBeats(divisionIndex(x), dottedAllowed, tripletsAllowed);
    // The percent value times 0.001 is the time in seconds that clipRateText prints; toNormalized
    // multiplies by 1000 to get back.
    return clipRateToPercent(x) * 0.001;
}

vst3::ParamValue ClipRateParameter::toNormalized(ParamValue v) const
{
    if (synced)
        return ScaledParameter::toNormalized(v);
    return clipRateFromPercent(v * 1000.0);
}

std::string ClipRateParameter::clipRateText(double x) const
{
    const double v = toPlain(x);
    // A label set for this exact value wins over the number.
    if (const std::string* label = labelFor(v))
        return *label;
    // 0.25 is shown as 250 in ms, while values from 0.9995 up are shown in seconds.
    if (msDisplay && std::fabs(v) < 0.9995)
        return formatDigits(v * 1000.0, precision, displayDigits, showPlusSign) + " ms";
    return formatDigits(v, precision, displayDigits, showPlusSign) + " s";
}

std::string ClipRateParameter::valueText(ParamValue x) const
{
    return synced ? divisionText(x) : clipRateText(x);
}

ArpRateParameter::ArpRateParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                   const SyncSwitches& switches, vst3::Parameter* modeParam,
                                   std::string_view shortTitle)
    : ClipRateParameter(title, id, rangeSpec, switches, 28, shortTitle)
{
    // These settings hold when there is no mode parameter; with one attached, readMode replaces
    // them at once.
    firstIndex = 15;
    lastIndex = 41;
    precision = 2;
    divisionName = arpDivisionName;
    modeSource.attach(modeParam, this);
    if (modeSource)
        readMode();
}

void ArpRateParameter::readMode()
{
    // Adding 0.5 before truncating rounds to the nearest mode. Only zero or nonzero matters below:
    // 0 turns step mode off.
    const int32_t m = std::clamp(truncToInt32(modeSource.plain() + 0.5), 0, 19);
    stepMode = m != 0;
    if (stepMode) {
        msDisplay = true;
        precision = 1;
        firstIndex = 15;
        lastIndex = 41;
        divisionName = arpDivisionName;
        setMax(1.0);
    } else {
        msDisplay = false;
        precision = 2;
        firstIndex = 0;
        lastIndex = 42;
        divisionName = clipDivisionName;
        // 440 is the top of the Hz scale and has to agree with the factors in toPlain and
        // toNormalized.
        setMax(synced ? 1.0 : 440.0);
    }
}

void ArpRateParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (modeSource.changedBy(changedUnknown, message)) {
        readMode();
        changed(IDependent::kChanged);
    } else if (syncSwitch.changedBy(changedUnknown, message)) {
        // The switch itself is asked here, since the base class handles the message only after
        // this.
        setMax(stepMode || isFullyOn(syncSwitch) ? 1.0 : 440.0);
    }
    ClipRateParameter::update(changedUnknown, message);
}

vst3::ParamValue ArpRateParameter::toPlain(ParamValue x) const
{
    if (synced || stepMode)
        return ClipRateParameter::toPlain(x);
    // The fourth power gives low rates more of the travel: 0.5 is 440 x 0.0625 = 27.5 Hz.
    return 440.0 * x * x * x * x;
}

vst3::ParamValue ArpRateParameter::toNormalized(ParamValue v) const
{
    if (synced || stepMode)
        return ClipRateParameter::toNormalized(v);
    // The factor is 1/440, so 27.5 Hz becomes 0.0625, whose fourth root is 0.5 again.
    return std::pow(v * 0.0022727272727272726, 0.25);
}

std::string ArpRateParameter::valueText(ParamValue x) const
{
    if (synced || stepMode)
        return ClipRateParameter::valueText(x);
    return rateNumber(toPlain(x), precision, false) + " Hz";
}
