#include "sdk/gui/draw/CFontDesc.h"

#include "sdk/gui/draw/IPlatformFactory.h"

namespace vgui {

CFontDesc::CFontDesc (std::string name, CCoord size, int32_t style)
	: name (std::move (name)), size (size), style (style)
{}

CFontDesc::CFontDesc (const CFontDesc& other)
	: CBaseObject (other), name (other.name), size (other.size), style (other.style)
{}

void CFontDesc::setName (std::string newName)
{
	name = std::move (newName);
	freePlatformFont ();
}

void CFontDesc::setSize (CCoord newSize)
{
	size = newSize;
	freePlatformFont ();
}

void CFontDesc::setStyle (int32_t newStyle)
{
	style = newStyle;
	freePlatformFont ();
}

SharedPointer<IPlatformFont> CFontDesc::getPlatformFont (IFontEngine* engine) const
{
	if (!engine)
		engine = &getPlatformFactory ().getFontEngine ();
	const uint64_t generation = engine->getGeneration ();
	if (!platformFont || platformFontGeneration != generation)
	{
		platformFont = engine->createFont (name, size, style);
		platformFontGeneration = generation;
	}
	return platformFont;
}

void CFontDesc::freePlatformFont ()
{
	platformFont = nullptr;
	platformFontGeneration = 0;
}

namespace {

// The standard fonts live for the whole process and are never released.
CFontRef makeStandardFont (const char* name, CCoord size)
{
	return new CFontDesc (name, size, kNormalFace);
}

} // namespace

const CFontRef kSystemFont = makeStandardFont ("Arial", 12);
const CFontRef kNormalFontVeryBig = makeStandardFont ("Arial", 18);
const CFontRef kNormalFontBig = makeStandardFont ("Arial", 14);
const CFontRef kNormalFont = makeStandardFont ("Arial", 12);
const CFontRef kNormalFontSmall = makeStandardFont ("Arial", 11);
const CFontRef kNormalFontSmaller = makeStandardFont ("Arial", 10);
const CFontRef kNormalFontVerySmall = makeStandardFont ("Arial", 9);
const CFontRef kSymbolFont = makeStandardFont ("Symbol", 12);

} // namespace vgui
