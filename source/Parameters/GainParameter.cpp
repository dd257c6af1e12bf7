/*
 * Turns a normalised gain into a dB text and reads typed text back into one. Both directions
 * interpolate between the amplitudes of the two limits, not between their dB values, with x^curve
 * as the fraction. parseText() therefore has to undo the steps of valueText() in reverse order,
 * and a change to the curve in one needs the matching change in the other. Limits given in
 * descending order reverse the control, which both handle by working on 1 - x.
 */
#include "source/Parameters/GainParameter.h"

#include "sdk/vst3/fstring.h"
#include "source/Parameters/ParamText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

double amplitudeOf(double db)
{
    // A limit of -infinity becomes amplitude 0; 0 dB gives 1 and -20 dB gives 0.1.
    return std::isfinite(db) ? std::pow(10.0, db / 20.0) : 0.0;
}

}  // namespace

GainParameter::GainParameter(std::string_view title, ParamID id, const ModuleParamSpec& rangeSpec,
                             double minDecibels, double maxDecibels, double gainCurve, bool percent,
                             vst3::UnitID unitId, int32_t flags, std::string_view shortTitle)
    : NorvaParameter(title, id, rangeSpec, {}, unitId, flags, shortTitle), minDb(minDecibels),
      maxDb(maxDecibels), curve(gainCurve), showPercent(percent)
{
    precision = 1;
    displayDigits = 3;
}

const GainParameter& GainParameter::sharedLevelFormatter()
{
    static const GainParameter formatter({}, static_cast<ParamID>(-1), ModuleParamSpec{},
                                         -std::numeric_limits<double>::infinity(), 0.0, 3.0, false);
    return formatter;
}

std::string GainParameter::valueText(ParamValue x) const
{
    std::string text;
    if (showPercent)
        text = padLeft(fixedText(std::round(100.0 * x), 0), 3) + "% [";
    const bool inverted = minDb > maxDb;
    // Together with the swap below this makes a the amplitude of the lower limit, while x = 0
    // still shows minDb.
    if (inverted)
        x = 1.0 - x;
    const double t = std::pow(x, curve);
    double a = amplitudeOf(minDb);
    double b = amplitudeOf(maxDb);
    if (inverted)
        std::swap(a, b);
    const double amp = a + (b - a) * t;
    // A range with a silent end shows -infinity from 0.000001 (-120 dB) down, which also keeps
    // log10 away from 0.
    if ((a == 0.0 || b == 0.0) && amp <= 0.000001) {
        text += "-\u221E";
    } else {
        const double db = 20.0 * std::log10(amp);
        const int32_t p = digitRulePrecision(db, precision, displayDigits);
        const double scale = std::pow(10.0, p);
        double rounded = std::round(db * scale) / scale;
        if (rounded == 0.0)
            rounded = 0.0;  // never a negative zero
        text += (showPlusSign && rounded > 0.0 ? "+" : "") + fixedText(rounded, p);
    }
    text += " dB";
    if (showPercent)
        text += "]";
    return text;
}

bool GainParameter::parseText(const std::string& text, ParamValue& x) const
{
    if (readPercentEntry(text, x))
        return true;
    double g = 0.0;
    size_t pos = 0;
    if (!vst3::readDouble(text, 0, g, &pos))
        return false;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    // A percentage is a position of the control, not a level: 50 % gives 0.5 whatever the limits
    // are.
    if (pos < text.size() && text[pos] == '%') {
        x = clampNormalized(g * 0.01);
        return true;
    }
    const double lo = std::min(minDb, maxDb);
    const double hi = std::max(minDb, maxDb);
    if (std::isinf(lo) && hi == 0.0) {
        if (g > 0.0)
            g = -g;  // a typed 6 means -6 dB
    } else {
        // The clamp keeps m from going below 0, where the fractional power would be NaN.
        if (std::isfinite(lo) && g < lo)
            g = lo;
        if (std::isfinite(hi) && g > hi)
            g = hi;
    }
    const double a = amplitudeOf(lo);
    const double b = amplitudeOf(hi);
    // m is the fraction t of valueText(). From -infinity to 0 dB with curve 3, a typed -18.06
    // gives m of about 0.125 and so r of about 0.5.
    const double m = (std::pow(10.0, g / 20.0) - a) / (b - a);
    double r = std::pow(m, 1.0 / curve);
    if (minDb > maxDb)
        r = 1.0 - r;
    x = clampNormalized(r);
    return true;
}
