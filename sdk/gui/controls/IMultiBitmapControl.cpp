/*
 * Derives image height and image count from each other for a bitmap of stacked images.
 */
#include "sdk/gui/controls/IMultiBitmapControl.h"

#include "sdk/gui/draw/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace vgui {

CCoord IMultiBitmapControl::getHeightOfOneImage (const CBitmap* bitmap) const
{
	if (heightOfOneImage > 0.)
		return heightOfOneImage;
	return bitmap ? bitmap->getHeight () / numSubPixmaps : 0.;
}

int32_t IMultiBitmapControl::getImageCount (const CBitmap* bitmap) const
{
	const CCoord height = getHeightOfOneImage (bitmap);
	if (!bitmap || height <= 0.)
		return 1;
	// The tolerance keeps a quotient such as 2.9999999 from being floored to 2.
	return std::max (1, static_cast<int32_t> (std::floor (bitmap->getHeight () / height + 1e-6)));
}

} // namespace vgui
