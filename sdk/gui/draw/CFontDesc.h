#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/draw/IPlatformFont.h"

#include <cstdint>
#include <string>

namespace vgui {

enum CTxtFace : int32_t
{
	kNormalFace = 0,
	kBoldFace = 1 << 1,
	kItalicFace = 1 << 2,
	kUnderlineFace = 1 << 3,
	kStrikethroughFace = 1 << 4
};

// A font by family name, size (pixels) and style bits; the platform font is made on demand.
class CFontDesc : public CBaseObject
{
public:
	explicit CFontDesc (std::string name = {}, CCoord size = 0., int32_t style = kNormalFace);
	CFontDesc (const CFontDesc& other);

	const std::string& getName () const { return name; }
	CCoord getSize () const { return size; }
	int32_t getStyle () const { return style; }
	void setName (std::string newName);
	void setSize (CCoord newSize);
	void setStyle (int32_t newStyle);

	// The platform font from the given engine (the platform factory's engine when null); the
	// result is kept until the description or the engine's fonts change.
	SharedPointer<IPlatformFont> getPlatformFont (IFontEngine* engine = nullptr) const;
	void freePlatformFont ();

	bool operator== (const CFontDesc& other) const
	{
		return name == other.name && size == other.size && style == other.style;
	}

private:
	std::string name;
	CCoord size;
	int32_t style;
	mutable SharedPointer<IPlatformFont> platformFont;
	mutable uint64_t platformFontGeneration {0};
};

using CFontRef = CFontDesc*;

// The standard fonts; their family "Arial" is served by the engine's alias table.
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;
extern const CFontRef kSymbolFont;

} // namespace vgui
