#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CBitmap.h"

#include <cstdint>

namespace vgui::testing {

// Bitmaps for the controls, drawn in code at a scale factor (1 or 2), in a dark theme with one
// accent colour.
struct ControlArtwork
{
	static constexpr CColor kAccent {90, 200, 255, 255};
	static constexpr CColor kFace {58, 62, 70, 255};
	static constexpr CColor kEdge {120, 126, 138, 255};

	// A film strip of `frames` square knob images of `side` points, value 0 at the top.
	static SharedPointer<CBitmap> knobStrip (CCoord side, int32_t frames, double scaleFactor = 1.);
	// Two images of `size`: off (dim) above on (lit).
	static SharedPointer<CBitmap> twoStates (const CPoint& size, double scaleFactor = 1.);
	// `count` images of `size`, image i lighting segment i of `count` along the long side.
	static SharedPointer<CBitmap> switchPositions (const CPoint& size, int32_t count, double scaleFactor = 1.);
	// Three images of `size`: left (down) lit, at rest, right (up) lit.
	static SharedPointer<CBitmap> rocker (const CPoint& size, bool vertical, double scaleFactor = 1.);
	// A slider handle of `size`.
	static SharedPointer<CBitmap> sliderHandle (const CPoint& size, double scaleFactor = 1.);
	// A slider track of `size`.
	static SharedPointer<CBitmap> sliderTrack (const CPoint& size, bool vertical, double scaleFactor = 1.);
};

} // namespace vgui::testing
