/*
 * Maps positions between straight and swung time, one swing period at a time; whole periods stay
 * in place and only the fraction within one is bent.
 */
#include "source/Core/Math/TransportState.h"

#include <cmath>

double applyUnevenSwing(const TransportState& transport, double position)
{
    const double amount = transport.swing;
    const double period = transport.swingPeriod;
    const double x = position / period;
    const double whole = std::floor(x);
    const double fraction = x - whole;
    // With swing 0.75 and period 0.5, position 0.375 has fraction 0.75 and maps to 0.25; swingTime
    // takes 0.25 back to 0.375.
    if (fraction <= amount)
        return period * (whole + 0.5 * fraction / amount);
    return period * (whole + 0.5 + 0.5 * (fraction - amount) / (1.0 - amount));
}

double swingTime(double swing, double period, double patternTime)
{
    if (swing == 0.5)
        return patternTime;
    const double x = patternTime / period;
    const double whole = std::floor(x);
    const double fraction = x - whole;
    if (fraction > 0.5)
        return (whole + swing + (1.0 - swing) * 2.0 * (fraction - 0.5)) * period;
    return (whole + 2.0 * swing * fraction) * period;
}
