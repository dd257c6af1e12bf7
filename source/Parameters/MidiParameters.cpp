/*
 * Maps normalised values onto MIDI ranges whose centre is not the arithmetic middle. Each half has
 * its own slope: the lower one uses the full power of two, the upper one two less, and the two
 * meet at 0.5. Controller values come out as whole numbers, while pitch bend keeps its fraction.
 * Notes keep the inherited mapping and change only the text, which falls back to the number when
 * there is no name.
 */
#include "source/Parameters/MidiParameters.h"

#include "source/Core/Files/TextFunctions.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>

namespace {

// Works on a copy, so the caller's record stays as it is and its other fields, such as the
// default, carry over.
ModuleParamSpec withRange(ModuleParamSpec spec, double minValue, double maxValue)
{
    spec.minValue = minValue;
    spec.maxValue = maxValue;
    spec.curve = 1.0;
    return spec;
}

ModuleParamSpec controllerSpec()
{
    ModuleParamSpec spec;
    spec.mapping = kMappingPower;
    return withRange(spec, 0.0, 127.0);
}

}  // namespace

MIDICCParameter::MIDICCParameter(std::string_view title, ParamID id, std::string_view shortTitle)
    : ScaledParameter(title, id, controllerSpec(), {}, kMidiUnitId, 0, shortTitle)
{}

vst3::ParamValue MIDICCParameter::toPlain(ParamValue x) const
{
    // The upper half is 126 steps of 1/126, which binary fractions miss by a rounding error:
    // a hair of tolerance keeps every controller value's own normalised value on that value.
    const int64_t n = x > 0.5 ? truncToInt64(x * 126.0 + 1.0 + 1e-9) : truncToInt64(x * 128.0);
    // A number with bit 7 set, or a negative one, becomes 0 and not the nearest limit: x = 1.1
    // gives 139 and so 0.
    return (n & 0x80) != 0 || n < 0 ? 0.0 : static_cast<double>(n);
}

vst3::ParamValue MIDICCParameter::toNormalized(ParamValue v) const
{
    // Just the low byte counts, so 256 reads as 0, while 128 to 255 end at 1.0 through the min
    // below.
    const int64_t b = truncToInt64(v) & 0xFF;
    if (b <= 64)
        return static_cast<double>(b) / 128.0;
    return std::min(0.5 + static_cast<double>(b - 64) / 126.0, 1.0);
}

MIDIPBParameter::MIDIPBParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                 std::string_view shortTitle)
    : ScaledParameter(title, id, withRange(rangeSpec, 0.0, 16383.0), {}, MIDICCParameter::kMidiUnitId, 0,
                      shortTitle)
{}

vst3::ParamValue MIDIPBParameter::toPlain(ParamValue x) const
{
    return x > 0.5 ? x * 16382.0 + 1.0 : x * 16384.0;
}

vst3::ParamValue MIDIPBParameter::toNormalized(ParamValue v) const
{
    // Inverts toPlain(): 12287.5 gives 4095.5 / 16382 + 0.5 = 0.75.
    return v > 8192.0 ? (v - 8192.0) / 16382.0 + 0.5 : v / 16384.0;
}

MIDINoteParameter::MIDINoteParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                                     std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, kNoteUnitId,
                      vst3::ParameterInfo::kIsReadOnly | vst3::ParameterInfo::kIsHidden, shortTitle)
{}

std::string MIDINoteParameter::valueText(ParamValue x) const
{
    const std::string name = midiNoteName(truncToInt32(toPlain(x)), true);
    return name.empty() ? ScaledParameter::valueText(x) : name;
}
