/*
 * Writes a time as seconds or milliseconds and reads typed text back into a normalised position.
 * Entries that state a time go through the virtual secondsToPlain, so a subclass with another
 * plain unit, such as a rate, can reuse the parser; clamping to the range comes last.
 */
#include "source/Parameters/TimeParameter.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

size_t skipSpaces(const std::string& text, size_t pos)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

}  // namespace

TimeParameter::TimeParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                             vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : ScaledParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle)
{
    precision = 2;
    displayDigits = 3;
}

std::string TimeParameter::secondsText(double v) const
{
    // Rounded to whole milliseconds, 0.9995 s would already read 1000 ms, so seconds take over
    // from there.
    if (!msDisplay || std::fabs(v) >= 0.9995)
        return digitText(v) + " s";
    return formatDigits(v * 1000.0, msPrecision, msDigits, showPlusSign) + " ms";
}

std::string TimeParameter::valueText(ParamValue x) const
{
    const double v = toPlain(x);
    if (const std::string* label = labelFor(v))
        return *label;
    return secondsText(v);
}

bool TimeParameter::parseText(const std::string& entered, ParamValue& x) const
{
    if (readPercentEntry(entered, x))
        return true;
    const std::string text = vst3::toLowerAscii(entered);
    double v = 0.0;
    size_t pos = 0;
    if (!vst3::readDouble(text, 0, v, &pos))
        return false;
    pos = skipSpaces(text, pos);
    size_t wordEnd = pos;
    while (wordEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[wordEnd])))
        ++wordEnd;
    const std::string_view unit(text.data() + pos, wordEnd - pos);

    if (unit == "s") {
        v = secondsToPlain(v);
    } else if (const size_t slash = text.find('/'); slash != std::string::npos) {
        vst3::int64 divisor = 0;
        size_t after = 0;
        if (!vst3::readInt64(text, slash + 1, divisor, &after) || divisor < 1)
            return false;
        char marks[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            after = skipSpaces(text, after);
            if (after < text.size())
                marks[i] = text[after++];
        }
        // 240000 / tempo is the length of four beats in ms: 2000 at 120 bpm, so "1/4" gives 500,
        // dotted 750 and triplet about 333.3.
        double ms = (240000.0 / tempo) * v / static_cast<double>(divisor);
        const auto has = [&](char a, char b) {
            return marks[0] == a || marks[1] == a || marks[0] == b || marks[1] == b;
        };
        if (has('d', '.'))
            ms *= 1.5;
        if (has('t', 't'))
            ms *= 2.0 / 3.0;
        v = secondsToPlain(ms * 0.001);
    } else if (msDisplay) {
        // With msDisplay off a bare number is left as typed, already in plain units.
        v = secondsToPlain(v * 0.001);
    }
    // The range may run downwards, and clamp needs its bounds in order. An infinite value, such as
    // "0 s" typed for a rate, ends at the upper bound.
    const double lo = std::min(minValue, maxValue);
    const double hi = std::max(minValue, maxValue);
    if (!std::isnan(v))
        v = std::clamp(v, lo, hi);
    x = toNormalized(v);
    return true;
}
