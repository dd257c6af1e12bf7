/*
 * Converts between linear gains and whole decibels, with -60 dB standing for silence: a gain of
 * 0.5 gives -6, and -6 gives about 0.501.
 */
#include "host/app/lumohost/RecorderLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int GainToKnobDb(double gain, int maximumDb)
{
    // The negated test also sends NaN to -60.
    if (!(gain > 0.0))
        return -60;
    const double db = std::clamp(20.0 * std::log10(gain), -60.0, static_cast<double>(maximumDb));
    return static_cast<int>(std::lround(db));
}

double KnobDbToGain(int db)
{
    return db < -59 ? 0.0 : std::pow(10.0, db / 20.0);
}

std::string GainText(double gain)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", gain);
    return text;
}
