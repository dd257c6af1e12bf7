/*
 * Maps a filter cutoff between its normalised value, a position on an exponential pitch curve and
 * a frequency in Hz. Scale and offset place the value on the curve, and a reference frequency
 * tunes it. Notices from the followed parameters change these members, after which dependents are
 * told, because the same normalised value now means another frequency. The voice filter version
 * adds a narrow range for one filter type.
 */
#include "source/Parameters/FilterFreqParameter.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>

using vst3::IDependent;

namespace {

constexpr double kOctavesPerUnit = 10.666666666666666;
constexpr double kUnitsPerLogFrequency = 0.1352526600833403;  // 1 / (kOctavesPerUnit * ln 2)
// The curve position at which the frequency equals the reference: 0.5390625 * kOctavesPerUnit is
// 5.75, so the exponent is 0.
constexpr double kReferencePosition = 0.5390625;              // 5.75 / kOctavesPerUnit

}  // namespace

FilterFreqParameter::FilterFreqParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                         vst3::Parameter* reference, vst3::Parameter* keyTrack,
                                         vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : NorvaParameter(title, id, rangeSpec, "Hz", unitId, flags, shortTitle)
{
    precision = 0;
    displayDigits = 5;
    referencePitch.attach(reference, this);
    rangeSwitch.attach(keyTrack, this);
    // Needs the attach above, as the flag starts from the switch's default.
    rangeFlag = rangeSwitch.defaultNormalized() >= 0.5;
}

void FilterFreqParameter::applyRangeFlag()
{
    offset = rangeFlag ? kKeyTrackOffset : 0.0;
    scale = rangeFlag ? 1.0 : kDefaultScale;
}

void FilterFreqParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (referencePitch.changedBy(changedUnknown, message)) {
        referenceFrequency = referencePitch.plain();
        changed(IDependent::kChanged);
    } else if (rangeSwitch.changedBy(changedUnknown, message)) {
        rangeFlag = rangeSwitch.normalized() >= 0.5;
        applyRangeFlag();
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

// Inverse of toNormalized, apart from two caps: `limit` on the curve position and half the sample
// rate on the result, 24000 Hz at 48 kHz.
vst3::ParamValue FilterFreqParameter::toPlain(ParamValue x) const
{
    const double y = x * scale + offset;
    const double f = std::exp2(std::min(limit, y) * kOctavesPerUnit - 5.75) * referenceFrequency;
    return std::min(f / sampleRate, 0.5) * sampleRate;
}

// Undoes the exponential step without either cap. An octave above the reference gives ln 2 *
// 0.13525 + 0.5390625 = 0.6328125.
double FilterFreqParameter::curvePosition(double frequency) const
{
    return std::log(frequency / referenceFrequency) * kUnitsPerLogFrequency + kReferencePosition;
}

vst3::ParamValue FilterFreqParameter::toNormalized(ParamValue frequency) const
{
    return clampNormalized((curvePosition(frequency) - offset) / scale);
}

std::string FilterFreqParameter::valueText(ParamValue x) const
{
    return numberText(toPlain(x));
}

bool FilterFreqParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    double frequency = 0.0;
    if (!vst3::scanFirstDouble(commasToPoints(text), frequency))
        return false;
    // Snaps the position to steps of 1/65536, or 1/512 semitone. Rounding comes before offset and
    // scale, so the grid is the same with Key Track on or off.
    const double position = std::round(curvePosition(frequency) * 65536.0) / 65536.0;
    x = clampNormalized((position - offset) / scale);
    return true;
}

VoiceFilterFreqParameter::VoiceFilterFreqParameter(std::string_view title, ParamID id,
                                                   const ModuleParamSpec& rangeSpec,
                                                   vst3::Parameter* reference, vst3::Parameter* keyTrack,
                                                   vst3::Parameter* type, vst3::UnitID unitId, int32_t flags,
                                                   std::string_view shortTitle)
    : FilterFreqParameter(title, id, rangeSpec, reference, keyTrack, unitId, flags, shortTitle)
{
    filterType.attach(type, this);
}

void VoiceFilterFreqParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    bool affected = true;
    if (filterType.changedBy(changedUnknown, message))
        filterTypeIndex = truncToInt32(filterType.plain());
    else if (rangeSwitch.changedBy(changedUnknown, message))
        rangeFlag = rangeSwitch.normalized() == 1.0;
    else if (referencePitch.changedBy(changedUnknown, message))
        referenceFrequency = referencePitch.plain();
    else
        affected = false;
    if (affected) {
        // The position runs from 0.215 to 0.615, about 40 to 771 Hz at a 440 Hz reference. Key
        // Track has no effect on it, but its flag is kept for the next type change.
        if (filterTypeIndex == kNarrowRangeFilterType) {
            offset = 0.215;
            scale = 0.4;
            limit = 0.615;
            displayDigits = 4;
        } else {
            applyRangeFlag();
            limit = kDefaultScale;
            displayDigits = 5;
        }
        changed(IDependent::kChanged);
    }
    // Skips FilterFreqParameter::update, which would put the Key Track range back over the narrow
    // one and notify twice.
    NorvaParameter::update(changedUnknown, message);
}
