/*
 * Turns parameter values into display text and typed text back into numbers. Formatting ends in
 * fixedText, after digitRulePrecision or rateNumber has chosen how many decimals the magnitude
 * leaves room for. Reading first makes commas into points, then scans for a number. The functions
 * share no state, so they can be called in any order.
 */
#include "source/Parameters/ParamText.h"

#include "sdk/vst3/fstring.h"
#include "source/Core/State/ModuleParam.h"

#include <charconv>
#include <cmath>
#include <limits>

std::string fixedText(double v, int32_t decimals)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // A double has at most 309 integer digits, so sign and point included, about 89 decimals still
    // fit; a longer result gives an empty string.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed,
                                      decimals < 0 ? 0 : decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

std::string padLeft(std::string text, int32_t width)
{
    if (width > 0 && static_cast<int32_t>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
}

int32_t digitRulePrecision(double v, int32_t precision, int32_t digits)
{
    int32_t p = precision;
    // The half unit accounts for rounding: with precision 2 and digits 3 the limit is 9.995, so
    // 9.996 drops to one decimal and prints 10.0 instead of 10.00.
    if (digits != 0)
        while (p > 0 && std::fabs(v) >= std::pow(10.0, digits - p) - 0.5 * std::pow(10.0, -p))
            --p;
    return p;
}

std::string formatDigits(double v, int32_t precision, int32_t digits, bool plusSign)
{
    if (precision <= 0) {
        const double n = std::round(v);
        std::string text = (plusSign && n > 0) ? "+" : "";
        // Negative zero becomes plain zero, so -0.4 prints 0 and not -0.
        text += fixedText(n == 0 ? 0.0 : n, 0);
        return padLeft(std::move(text), digits);
    }
    const int32_t p = digitRulePrecision(v, precision, digits);
    std::string text = (plusSign && v > 0) ? "+" : "";
    return text + fixedText(v, p);
}

std::string normalizeNumberTextUtf8(std::string_view text)
{
    if (vst3::equalsIgnoreCase(text, "nan"))
        return "0";
    return commasToPoints(text);
}

std::string commasToPoints(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == ',')
            c = '.';
    return out;
}

bool readPercentEntry(std::string_view text, double& x)
{
    const std::string normalized = normalizeNumberTextUtf8(text);
    if (normalized.find('%') == std::string::npos)
        return false;
    double v = 0.0;
    if (!vst3::scanFirstDouble(normalized, v))
        return false;
    x = clampNormalized(v * 0.01);
    return true;
}

namespace {

template <typename Int>
Int truncSaturating(double v)
{
    constexpr double top = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double bottom = static_cast<double>(std::numeric_limits<Int>::min());
    if (std::isnan(v))
        return 0;
    // For int64_t, top rounds up to 2^63, which no longer fits, so equality must saturate too;
    // casting an out-of-range double is undefined.
    if (v >= top)
        return std::numeric_limits<Int>::max();
    if (v <= bottom)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

}  // namespace

int64_t truncToInt64(double v)
{
    return truncSaturating<int64_t>(v);
}

int32_t truncToInt32(double v)
{
    return truncSaturating<int32_t>(v);
}

std::string rateNumber(double v, int32_t precision, bool fixedDecimals)
{
    int32_t n = precision;
    // Stops at one decimal: with precision 3, 0.05 passes 0.0095 but not 0.095 and prints 0.05,
    // while 0.5 prints 0.5.
    if (!fixedDecimals)
        while (n > 1 && std::fabs(v) >= std::pow(10.0, 1 - n) - 0.5 * std::pow(10.0, -n))
            --n;
    return fixedText(v, v == 1000.0 ? 0 : n);
}
