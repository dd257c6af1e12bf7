#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CPoint.h"

#include <cstdint>

namespace vgui {

// Direct access to a bitmap's pixels while the object lives. The layout is 32-bit
// premultiplied BGRA in memory order (cairo's ARGB32 on little-endian machines).
class IPlatformBitmapPixelAccess : public ReferenceCounted
{
public:
	enum PixelFormat
	{
		kARGB,
		kRGBA,
		kABGR,
		kBGRA
	};
	virtual uint8_t* getAddress () const = 0;
	virtual uint32_t getBytesPerRow () const = 0;
	virtual PixelFormat getPixelFormat () const = 0;
};

// A raster image of a given pixel size; its scale factor says how many pixels make one point.
class IPlatformBitmap : public ReferenceCounted
{
public:
	virtual CPoint getSize () const = 0; // pixels
	virtual SharedPointer<IPlatformBitmapPixelAccess> lockPixels () = 0;
	// A bitmap kept encoded until its pixels are first wanted decodes them now; false when it had
	// them already.
	virtual bool decodeNow () { return false; }
	double getScaleFactor () const { return scaleFactor; }
	void setScaleFactor (double factor) { scaleFactor = factor > 0. ? factor : 1.; }

private:
	double scaleFactor {1.};
};

} // namespace vgui
