/*
 * Formats tempos for display and turns typed text or wheel movement into a tempo between
 * kLowestTempo and kHighestTempo. A typed value outside that range is rejected, while the wheel
 * stops at its ends.
 */
#include "host/app/lumohost/TempoText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string TempoNumberText(double bpm)
{
    char text[64];
    std::snprintf(text, sizeof text, "%3.3f", bpm);
    std::string number = text;
    // "120.000" shrinks to "120." and then to "120"; without the test for a point, a whole number
    // could lose its own zeros.
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (!number.empty() && number.back() == '.')
            number.pop_back();
    }
    return number;
}

std::string TempoFieldText(bool running, double bpm)
{
    return running ? TempoNumberText(bpm) + " bpm" : "--- bpm";
}

std::optional<double> TempoFromEntry(const std::string& text)
{
    // Text without a leading number gives 0, which the range test rejects.
    const double bpm = std::atof(text.c_str());
    if (!std::isfinite(bpm) || bpm < kLowestTempo || bpm > kHighestTempo)
        return std::nullopt;
    return bpm;
}

std::optional<std::string> CTempoWheel::Turn(int delta, bool shift, const std::string& text)
{
    constexpr int kNotch = 120;
    remainder_ += delta;
    const int steps = remainder_ / kNotch;
    if (steps == 0)
        return std::nullopt;
    // The rest keeps its sign and waits for the next turn: 100 and then 50 make one step and leave
    // 30.
    remainder_ %= kNotch;
    // Without Shift the fraction is dropped first: one notch up from "92.5" gives 93, with Shift
    // 92.6.
    const double value = shift ? std::atof(text.c_str()) + steps * 0.1 : std::atoi(text.c_str()) + steps;
    return TempoNumberText(std::clamp(value, kLowestTempo, kHighestTempo));
}
