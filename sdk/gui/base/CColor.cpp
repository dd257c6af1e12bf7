/*
 * Converts 8-bit colours to and from normalized channels, HSL and hexadecimal text. Values headed
 * for a channel from normalized or HSL input pass through toByte, which clamps and rounds them.
 */
#include "sdk/gui/base/CColor.h"

#include "sdk/gui/base/UTF8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vgui {
namespace {

uint8_t toByte (double v)
{
	// Clamping first keeps out-of-range input from wrapping in the cast; 0.5 gives 127.5, which
	// rounds to 128.
	return static_cast<uint8_t> (std::lround (std::clamp (v, 0., 1.) * 255.));
}

// Samples a ramp that rises from p to q, holds, falls and rests at p. One wrap of t is enough,
// because fromHSL passes a hue fraction in [0, 1) shifted by at most a third.
double hueToChannel (double p, double q, double t)
{
	if (t < 0.)
		t += 1.;
	if (t > 1.)
		t -= 1.;
	if (t < 1. / 6.)
		return p + (q - p) * 6. * t;
	if (t < 1. / 2.)
		return q;
	if (t < 2. / 3.)
		return p + (q - p) * (2. / 3. - t) * 6.;
	return p;
}

} // namespace

void CColor::setNormRed (double v)
{
	red = toByte (v);
}
void CColor::setNormGreen (double v)
{
	green = toByte (v);
}
void CColor::setNormBlue (double v)
{
	blue = toByte (v);
}
void CColor::setNormAlpha (double v)
{
	alpha = toByte (v);
}

void CColor::toHSL (double& hue, double& saturation, double& lightness) const
{
	const double r = normRed (), g = normGreen (), b = normBlue ();
	const double maxC = std::max ({r, g, b});
	const double minC = std::min ({r, g, b});
	const double delta = maxC - minC;
	lightness = (maxC + minC) / 2.;
	// Greys have no hue, and for black and white the saturation formula would divide by zero.
	if (delta <= 0.)
	{
		hue = 0.;
		saturation = 0.;
		return;
	}
	saturation = lightness > 0.5 ? delta / (2. - maxC - minC) : delta / (maxC + minC);
	double h;
	// Each branch covers the sextants around its strongest channel. Adding 6 keeps the red one
	// from going negative: (255, 0, 128) gives about 5.5, or 330 degrees.
	if (maxC == r)
		h = (g - b) / delta + (g < b ? 6. : 0.);
	else if (maxC == g)
		h = (b - r) / delta + 2.;
	else
		h = (r - g) / delta + 4.;
	hue = std::fmod (h * 60., 360.);
}

void CColor::fromHSL (double hue, double saturation, double lightness)
{
	hue = std::fmod (hue, 360.);
	// fmod keeps the sign, so -30 stays -30 and becomes 330 here.
	if (hue < 0.)
		hue += 360.;
	saturation = std::clamp (saturation, 0., 1.);
	lightness = std::clamp (lightness, 0., 1.);
	if (saturation <= 0.)
	{
		red = green = blue = toByte (lightness);
		return;
	}
	const double q = lightness < 0.5 ? lightness * (1. + saturation) : lightness + saturation - lightness * saturation;
	const double p = 2. * lightness - q;
	const double h = hue / 360.;
	// The channels sample the same ramp a third of a turn apart. Hue 120 with saturation 1 and
	// lightness 0.5 has q = 1 and p = 0, giving (0, 255, 0).
	red = toByte (hueToChannel (p, q, h + 1. / 3.));
	green = toByte (hueToChannel (p, q, h));
	blue = toByte (hueToChannel (p, q, h - 1. / 3.));
}

std::optional<CColor> parseColorString (std::string_view text)
{
	if ((text.size () != 7 && text.size () != 9) || text[0] != '#')
		return std::nullopt;
	// Alpha is preset to opaque because the seven-character form fills just the first three bytes.
	uint8_t bytes[4] = {0, 0, 0, 255};
	for (size_t i = 0; i < (text.size () - 1) / 2; ++i)
	{
		const int hi = utf8::hexDigitValue (text[1 + 2 * i]);
		const int lo = utf8::hexDigitValue (text[2 + 2 * i]);
		if (hi < 0 || lo < 0)
			return std::nullopt;
		bytes[i] = static_cast<uint8_t> (hi * 16 + lo);
	}
	return CColor {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string toColorString (const CColor& color)
{
	// Nine characters and the terminator.
	char buffer[10];
	std::snprintf (buffer, sizeof (buffer), "#%02x%02x%02x%02x", color.red, color.green, color.blue, color.alpha);
	return buffer;
}

} // namespace vgui
