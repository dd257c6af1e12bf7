/*
 * Turns normalised values into displayed text, and typed text back into values, for parameters
 * whose reading needs more than a fixed range. Several of them watch another parameter: attach
 * ties them to the source, update receives the message, changedBy tells whether it concerns that
 * source, and changed(kChanged) makes their own dependents read them again. State taken from the
 * source is stored before changed is called, so that dependents find the new reading. Each update
 * also hands the message on to NorvaParameter::update, whether it was used or not.
 */
#include "source/Parameters/OscillatorParameters.h"

#include "sdk/vst3/fstring.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Filters/FilterTypeInfo.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cmath>

using vst3::IDependent;

PanParameter::PanParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                           vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle)
{
    precision = 0;
    displayDigits = 2;
}

std::string PanParameter::valueText(ParamValue x) const
{
    // Truncation makes plain values between -1 and 1 count as 0, which gets no side letter. The
    // label is looked up for this whole number, not for the exact value.
    const int64_t n = truncToInt64(toPlain(x));
    if (const std::string* label = labelFor(static_cast<double>(n)))
        return *label;
    std::string text = padLeft(std::to_string(n), displayDigits);
    if (n > 0)
        text += " R";
    else if (n < 0)
        text += " L";
    return text;
}

PhaseParameter::PhaseParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                               vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle)
{
    precision = 0;
    displayDigits = 3;
}

std::string PhaseParameter::valueText(ParamValue x) const
{
    std::string text = ScaledParameter::valueText(x);
    // A value with a label shows the label alone, without a degree sign.
    if (!labelFor(toPlain(x)))
        text += "\u00B0";
    return text;
}

SubPhaseParameter::SubPhaseParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     vst3::Parameter* continuous, vst3::UnitID unitId, int32_t flags,
                                     std::string_view shortTitle)
    : PhaseParameter(title, id, rangeSpec, unitId, flags, shortTitle)
{
    continuousSwitch.attach(continuous, this);
}

void SubPhaseParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    // The phase itself has not changed, but its text may switch between degrees and "CONT.", so
    // dependents must read it again.
    if (continuousSwitch.changedBy(changedUnknown, message))
        changed(IDependent::kChanged);
    NorvaParameter::update(changedUnknown, message);
}

std::string SubPhaseParameter::valueText(ParamValue x) const
{
    // Only exactly 1.0 counts as on; at 0.99 the degrees are still shown.
    if (continuousSwitch && continuousSwitch.normalized() == 1.0)
        return "CONT.";
    return PhaseParameter::valueText(x);
}

NoiseColorParameter::NoiseColorParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                         vst3::Parameter* source, vst3::UnitID unitId, int32_t flags,
                                         std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle)
{
    // Attaching does not apply the source: percent mode stays until the source reports a change or
    // bindColorSource is called.
    colorSource.attach(source, this);
}

void NoiseColorParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (colorSource.changedBy(changedUnknown, message))
        applySource();
    NorvaParameter::update(changedUnknown, message);
}

void NoiseColorParameter::bindColorSource(vst3::Parameter* source)
{
    colorSource.attach(source, this);
    if (colorSource)
        applySource();
}

// Sets mode, range and digits together, then notifies. The normalised value is not rewritten here,
// so the same position gets a new reading: with a linear curve, 0.5 goes from 50 % to 0 st.
void NoiseColorParameter::applySource()
{
    semitoneMode = colorSource.normalized() == 1.0;
    setMin(semitoneMode ? -64.0 : 0.0);
    setMax(semitoneMode ? 64.0 : 100.0);
    precision = 0;
    displayDigits = semitoneMode ? 0 : 3;
    changed(IDependent::kChanged);
}

std::string NoiseColorParameter::valueText(ParamValue x) const
{
    std::string text = ScaledParameter::valueText(x);
    if (!labelFor(toPlain(x)))
        text += semitoneMode ? " st" : "%";
    return text;
}

// Changes a by-value copy, so the constructor can hand the base class another step count while the
// caller's spec stays as it was.
ModuleParamSpec OscPitchParameter::withSteps(ModuleParamSpec rangeSpec, int32_t steps)
{
    rangeSpec.steps = steps;
    return rangeSpec;
}

OscPitchParameter::OscPitchParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     std::string_view units, vst3::UnitID unitId)
    : ScaledParameter(title, id, withSteps(rangeSpec, 24), units, unitId, kDefaultFlags)
{}

std::string OscPitchParameter::valueText(ParamValue x) const
{
    if (pitchMode != kHarmonicsMode)
        return ScaledParameter::valueText(x);
    const int32_t n = truncToInt32(toPlain(x));
    // Plain values move one away from zero: 3 reads 4, -3 reads -4 and 0 reads 1, so -1 and 0
    // never appear. The 64-bit sum cannot overflow at the ends of the 32-bit range.
    const int64_t harmonic = n < 0 ? int64_t(n) - 1 : (n == 0 ? 1 : int64_t(n) + 1);
    return std::to_string(harmonic);
}

bool OscPitchParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    // Without steps the harmonic numbering is not used for typed text, which then goes to the base
    // class.
    if (pitchMode == kHarmonicsMode && info().stepCount > 1) {
        vst3::int64 k = 0;
        if (vst3::scanFirstInt64(text, k)) {
            // Reverses valueText: 4 gives 3 and -4 gives -3, while -1, 0 and 1 all give 0.
            const vst3::int64 plain = k < -1 ? k + 1 : (k <= 1 ? 0 : k - 1);
            x = toNormalized(static_cast<double>(plain));
            return true;
        }
    }
    return ScaledParameter::parseText(text, x);
}

OscPitchRatioParameter::OscPitchRatioParameter(std::string_view title, ParamID id,
                                               const ModuleParamSpec& rangeSpec, std::string_view units,
                                               vst3::UnitID unitId)
    : ScaledParameter(title, id, rangeSpec, units, unitId, kDefaultFlags)
{}

std::string OscPitchRatioParameter::valueText(ParamValue x) const
{
    const double v = toPlain(x);
    // Both branches give 1 at v = 1, so the ratio does not jump where they meet.
    const double ratio = v >= 1.0 ? v : std::exp2(v - 1.0);
    return formatDigits(ratio, precision, displayDigits, false);
}

bool OscPitchRatioParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    double ratio = 0.0;
    // Ratios from 1 up are their own plain values and are left to the base class.
    if (vst3::scanFirstDouble(commasToPoints(text), ratio) && ratio < 1.0) {
        // The floor of 0.25 keeps zero and negative entries out of log2: 0.5 gives 0, while 0.25
        // and 0 both give -1.
        double v = std::log2(std::max(ratio, 0.25)) + 1.0;
        // std::clamp needs its lower bound first, so the two limits are put in order in case the
        // range runs downwards.
        v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
        x = toNormalized(v);
        return true;
    }
    return ScaledParameter::parseText(text, x);
}

PitchBendParameter::PitchBendParameter(std::string_view title, const ModuleParamSpec& rangeSpec,
                                       vst3::Parameter* upSource, vst3::Parameter* downSource,
                                       std::string_view shortTitle)
    : NorvaParameter(title, kPitchBendParamID, rangeSpec, {}, 0, kDefaultFlags, shortTitle)
{
    precision = 2;
    bendUpSource.attach(upSource, this);
    bendDownSource.attach(downSource, this);
    // Without a source the defaults of 2 and -2 semitones stay.
    if (bendUpSource)
        bendUp = bendUpSource.plain();
    if (bendDownSource)
        bendDown = bendDownSource.plain();
}

void PitchBendParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (bendUpSource.changedBy(changedUnknown, message)) {
        bendUp = bendUpSource.plain();
        changed(IDependent::kChanged);
    } else if (bendDownSource.changedBy(changedUnknown, message)) {
        bendDown = bendDownSource.plain();
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

std::string PitchBendParameter::valueText(ParamValue x) const
{
    // bendDown is negative for a downward bend, so its sign is turned and 2x - 1 alone carries the
    // direction: with 2 and -2, x = 0.75 reads 1, 0.25 reads -1 and 0.5 reads 0.
    const double range = x >= 0.5 ? bendUp : -bendDown;
    return numberText((2.0 * x - 1.0) * range);
}

bool PitchBendParameter::parseText(const std::string& /*text*/, ParamValue& /*x*/) const
{
    // Typed entry is refused and x stays as it was.
    return false;
}

WarpParameter::WarpParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                             vst3::Parameter* modeSource, vst3::UnitID unitId, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, kDefaultFlags, shortTitle)
{
    precision = 0;
    displayDigits = 2;
    notifiesController = true;
    // The mode is not read here, so warpType stays 0 and the text "No Warp Type" until the source
    // reports a change.
    warpModeSource.attach(modeSource, this);
}

void WarpParameter::applyWarpType()
{
    struct Shape
    {
        double min, max, curve;
        int32_t precision, digits;
    };
    // The shape for modes without a case below. Counted in the wavetable warp texts, 1 is "Sync",
    // 3 and 7 are "Bend -" and "Asym -", 4 and 8 their "+/-" forms and 5 is "PWM".
    Shape shape{0, 100, 1, 0, 2};
    switch (warpType) {
    case 1:
        shape = {1, 16, 3, 2, 0};
        break;
    case 3:
    case 7:
        // This range runs downwards: normalised 0 reads 0 and 1 reads -100.
        shape = {0, -100, 1, 0, 2};
        break;
    case 4:
    case 8:
        shape = {-100, 100, 1, 0, 2};
        break;
    case 5:
        shape = {100, 0, 1, 0, 2};
        break;
    default:
        break;
    }
    setMin(shape.min);
    setMax(shape.max);
    setCurve(shape.curve);
    precision = shape.precision;
    displayDigits = shape.digits;
    vst3::copyToUtf16Field(warpType != 0 ? "%" : "", info().units, 128);
}

void WarpParameter::update(vst3::FUnknown* changedUnknown, int32_t message)
{
    if (warpModeSource.changedBy(changedUnknown, message)) {
        const int32_t old = warpType;
        // Adding 0.5 before truncating rounds to the nearest mode, so 2.9999 becomes 3; the clamp
        // matches the 70 wavetable modes.
        const int32_t mode = std::clamp(truncToInt32(warpModeSource.plain() + 0.5), 0, 69);
        // With switchOnly, every mode but 0 becomes 19, which takes the default shape. The flag is
        // read only here, so setting it shows no effect until the mode next changes.
        warpType = switchOnly ? (mode != 0 ? 19 : 0) : mode;
        applyWarpType();
        // Sent only when the type moves to or from 0: a change from 0 to 4 sends it, one from 4 to
        // 5 does not.
        if ((warpType == 0) != (old == 0))
            changed(kTitlesChangedMessage);
        changed(IDependent::kChanged);
    }
    NorvaParameter::update(changedUnknown, message);
}

std::string WarpParameter::valueText(ParamValue x) const
{
    if (warpType == 0)
        return "No Warp Type";
    return ScaledParameter::valueText(x);
}

WTPosParam::WTPosParam(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                       vst3::UnitID unitId)
    : ScaledParameter(title, id, rangeSpec, {}, unitId)
{
    // Overrides the spec's range: there is one frame until setFrameCount is called.
    setMin(1.0);
    setMax(1.0);
    precision = 0;
}

vst3::ParamValue WTPosParam::toPlain(vst3::ParamValue x) const
{
    const float clamped = std::clamp(static_cast<float>(std::isfinite(x) ? x : 0.0), 0.0f, 1.0f);
    // The factor just below 1 keeps x = 1 inside the last frame: 256 frames give about 255.9997,
    // so index 255 and plain value 256.
    const int32_t frame =
        std::min(static_cast<int32_t>(clamped * 0.999999f * static_cast<float>(frameCount)), frameCount - 1);
    return frame + 1.0;
}

vst3::ParamValue WTPosParam::toNormalized(vst3::ParamValue v) const
{
    if (frameCount <= 1 || !std::isfinite(v))
        return 0.0;
    // The middle of the frame's span of normalised values.
    const double frame = std::clamp(std::round(v), 1.0, double(frameCount)) - 1.0;
    // The start of the span would not survive the way back: for frame 2 of 4, 0.25 truncates to
    // index 0 in toPlain, while the middle, 0.375, gives index 1.
    return std::clamp((frame + 0.5) / frameCount, 0.0, 1.0);
}

std::string WTPosParam::valueText(vst3::ParamValue x) const
{
    return std::to_string(static_cast<int32_t>(toPlain(x)));
}

void WTPosParam::setFrameCount(int32_t frames)
{
    // At least one frame is kept, so frameCount - 1 in toPlain is never negative.
    frameCount = std::clamp(frames, 1, 256);
    setMax(double(frameCount));
    changed(vst3::IDependent::kChanged);
}

FilterTypeParameter::FilterTypeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                         vst3::UnitID unitId, std::string_view shortTitle, NameOfType names)
    : ScaledParameter(title, id, rangeSpec, {}, unitId,
                      vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList, shortTitle),
      nameOfType(std::move(names))
{
    midiLearnable = false;
    // Calling an empty std::function throws, so the table lookup takes its place.
    if (!nameOfType)
        nameOfType = [](int32_t index) { return std::string(getFilterTypeInfo(index).displayName); };
}

int32_t FilterTypeParameter::typeIndexOf(double x)
{
    if (!std::isfinite(x))
        x = 0.0;
    // The first clamp works in double because converting a value beyond float's range is
    // undefined; the second sets the real limits.
    const float narrow = std::clamp(static_cast<float>(std::clamp(x, -1.0, 2.0)), 0.0f, 1.0f);
    // 0.5 gives 53.5 and so index 53; 1.0 gives 107, which min brings back to 106.
    return std::min(static_cast<int32_t>(static_cast<float>(kFilterTypeCount) * narrow),
                    kFilterTypeCount - 1);
}

std::string FilterTypeParameter::valueText(ParamValue x) const
{
    return nameOfType(typeIndexOf(x));
}

bool FilterTypeParameter::parseText(const std::string& /*text*/, ParamValue& /*x*/) const
{
    return false;
}

std::string GlobalTuningParam::valueText(ParamValue x) const
{
    return ScaledParameter::valueText(x) + " Hz";
}
