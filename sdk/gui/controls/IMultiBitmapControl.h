#pragma once

#include "sdk/gui/base/CPoint.h"

#include <cstdint>

namespace vgui {

class CBitmap;

// A control drawn from a bitmap of equally high images stacked top to bottom. The height of one
// image wins over the number of images, and 0 means "the whole bitmap divided by the number".
class IMultiBitmapControl
{
public:
	virtual ~IMultiBitmapControl () = default;

	void setHeightOfOneImage (CCoord height) { heightOfOneImage = height > 0. ? height : 0.; }
	void setNumSubPixmaps (int32_t count) { numSubPixmaps = count > 0 ? count : 1; }
	int32_t getNumSubPixmaps () const { return numSubPixmaps; }
	// The height set, else the bitmap's height divided by the number of images.
	CCoord getHeightOfOneImage (const CBitmap* bitmap) const;
	CCoord getHeightOfOneImage () const { return heightOfOneImage; }
	// The number of images in the bitmap: its height over the height of one, at least 1.
	int32_t getImageCount (const CBitmap* bitmap) const;

private:
	CCoord heightOfOneImage {0.};
	int32_t numSubPixmaps {1};
};

} // namespace vgui
