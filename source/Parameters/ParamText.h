#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number texts of the parameter classes.

// The digit rule: with precision p = 0 the value rounded half away from zero, right-aligned in
// a field of `digits` characters when digits is not 0; with p > 0, p is lowered while
// |v| >= 10^(digits - p) - 0.5 * 10^-p (when digits is not 0), then fixed notation with p
// decimals. A plus sign precedes positive values when plusSign is set.
std::string formatDigits(double v, int32_t precision, int32_t digits, bool plusSign);

// The decimals the digit rule keeps for v.
int32_t digitRulePrecision(double v, int32_t precision, int32_t digits);

// v in fixed notation with `decimals` decimals (locale-independent).
std::string fixedText(double v, int32_t decimals);

// text right-aligned in a field of `width` characters.
std::string padLeft(std::string text, int32_t width);

// The entered text with ',' read as '.', and "nan" in any letter case read as "0".
std::string normalizeNumberTextUtf8(std::string_view text);

// The text with every ',' replaced by '.'.
std::string commasToPoints(std::string_view text);

// A text holding '%' and a number anywhere in it: x = the number / 100, clamped to 0..1.
bool readPercentEntry(std::string_view text, double& x);

// Saturating truncation toward zero; NaN gives 0.
int64_t truncToInt64(double v);
int32_t truncToInt32(double v);

// A free rate: the decimals lowered from precision for larger values unless fixedDecimals is
// set, none at exactly 1000.
std::string rateNumber(double v, int32_t precision, bool fixedDecimals);
