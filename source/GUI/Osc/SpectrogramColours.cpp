/*
 * Turns a power value into a pixel of the spectrogram in three steps: spectrogramLevel gives a
 * level, spectrogramColour picks a colour for it, and blendSpectrogramPixel lays that colour over
 * the bytes already there. The colour mixing goes through toHSV and fromHSV on doubles, so
 * rounding to bytes happens once, at the end. The functions share no state.
 */
#include "source/GUI/Osc/SpectrogramColours.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

HSVColour toHSV(const CColor& colour)
{
    const double r = colour.red, g = colour.green, b = colour.blue;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double d = high - low;
    HSVColour out;
    if (d > 0.0) {
        if (high == r) {
            double sector = std::fmod((g - b) / d, 6.0);
            if (sector < 0.0)
                sector += 6.0;
            out.hue = 60.0 * sector;
        } else if (high == g) {
            out.hue = 60.0 * (b - r) / d + 120.0;
        } else {
            out.hue = 60.0 * (r - g) / d + 240.0;
        }
        if (out.hue >= 360.0)
            out.hue -= 360.0;
    }
    out.saturation = high > 0.0 ? d / high : 0.0;
    out.value = high;
    out.alpha = colour.alpha;
    return out;
}

CColor fromHSV(const HSVColour& colour)
{
    const double h = colour.hue / 60.0;
    const int32_t sector = std::clamp(static_cast<int32_t>(std::floor(h)), 0, 5);
    const double g = h - sector, s = colour.saturation;
    const double p = 1.0 - s, q = 1.0 - g * s, u = 1.0 - s + g * s;
    // Each row names the entries of `values` used for red, green and blue in one sector of 60
    // degrees. Hue 90 at full saturation gives sector 1 and g = 0.5, so red = q = 0.5, green = 1
    // and blue = p = 0.
    static constexpr int32_t kPick[6][3] = {{0, 1, 2}, {3, 0, 2}, {2, 0, 1}, {2, 3, 0}, {1, 2, 0}, {0, 2, 3}};
    const double values[4] = {1.0, u, p, q};
    const auto byte = [&](int32_t channel) {
        return static_cast<uint8_t>(std::clamp(values[kPick[sector][channel]] * colour.value, 0.0, 255.0));
    };
    return CColor(byte(0), byte(1), byte(2), static_cast<uint8_t>(std::clamp(colour.alpha, 0.0, 255.0)));
}

CColor interpolateHSV(const CColor& p, const CColor& q, double f)
{
    const HSVColour a = toHSV(p), b = toHSV(q);
    const auto mix = [f](double x, double y) { return x + (y - x) * f; };
    return fromHSV(
        {mix(a.hue, b.hue), mix(a.saturation, b.saturation), mix(a.value, b.value), mix(a.alpha, b.alpha)});
}

CColor spectrogramColour(double t, const CColor& a, const CColor& b, const CColor& c)
{
    return t > 0.5 ? interpolateHSV(a, b, 2.0 * (1.0 - t)) : interpolateHSV(b, c, 1.0 - 2.0 * t);
}

double spectrogramLevel(double v)
{
    const double t = std::log10(v / 2048.0) * -0.1388889;
    // v = 0 makes the logarithm minus infinity and t plus infinity, which is capped at 1. A
    // negative v gives NaN, which fails both comparisons and also ends at 1, the quietest level.
    return t >= 0.0 ? std::min(t, 1.0) : (t < 0.0 ? 0.0 : 1.0);
}

void blendSpectrogramPixel(uint8_t* pixel, const int32_t offsets[4], const CColor& colour)
{
    const int32_t a = colour.alpha;
    const int32_t channels[3] = {colour.blue, colour.green, colour.red};
    for (int32_t k = 0; k < 3; ++k) {
        uint8_t& old = pixel[offsets[k]];
        // The shift divides by 256, not 255: a channel of 255 at alpha 128 adds 127.
        old = static_cast<uint8_t>(std::min(255, ((old * (255 - a)) >> 8) + ((channels[k] * a) >> 8)));
    }
    uint8_t& alpha = pixel[offsets[3]];
    alpha = static_cast<uint8_t>(std::min(255, ((alpha * (255 - a)) >> 8) + a));
}
