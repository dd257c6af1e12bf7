#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vgui {

// An RGBA colour of 8 bits per channel, not premultiplied.
struct CColor
{
	uint8_t red {0};
	uint8_t green {0};
	uint8_t blue {0};
	uint8_t alpha {255};

	constexpr CColor () = default;
	constexpr CColor (uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red (r), green (g), blue (b), alpha (a) {}

	// The same colour with another alpha.
	constexpr CColor withAlpha (uint8_t a) const { return {red, green, blue, a}; }

	double normRed () const { return red / 255.; }
	double normGreen () const { return green / 255.; }
	double normBlue () const { return blue / 255.; }
	double normAlpha () const { return alpha / 255.; }
	void setNormRed (double v);
	void setNormGreen (double v);
	void setNormBlue (double v);
	void setNormAlpha (double v);

	// Hue in degrees [0, 360), saturation and lightness in [0, 1].
	void toHSL (double& hue, double& saturation, double& lightness) const;
	// Sets red, green and blue from hue (degrees, wrapped), saturation and lightness; alpha stays.
	void fromHSL (double hue, double saturation, double lightness);

	constexpr bool operator== (const CColor&) const = default;
};

// "#RRGGBB" (opaque) or "#RRGGBBAA", hexadecimal digits of either case; anything else is refused.
std::optional<CColor> parseColorString (std::string_view text);
// "#RRGGBBAA" in lower case.
std::string toColorString (const CColor& color);

inline constexpr CColor kTransparentCColor {255, 255, 255, 0};
inline constexpr CColor kBlackCColor {0, 0, 0, 255};
inline constexpr CColor kWhiteCColor {255, 255, 255, 255};
inline constexpr CColor kGreyCColor {127, 127, 127, 255};
inline constexpr CColor kRedCColor {255, 0, 0, 255};
inline constexpr CColor kGreenCColor {0, 255, 0, 255};
inline constexpr CColor kBlueCColor {0, 0, 255, 255};
inline constexpr CColor kYellowCColor {255, 255, 0, 255};
inline constexpr CColor kCyanCColor {0, 255, 255, 255};
inline constexpr CColor kMagentaCColor {255, 0, 255, 255};

} // namespace vgui
