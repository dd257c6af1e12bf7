/*
 * Turns a font description into a platform font on first use and keeps it until a setter drops it
 * or the engine reports a new generation. The standard fonts are descriptions of the same kind,
 * built once in static storage and shared through constant pointers.
 */
#include "sdk/gui/draw/CFontDesc.h"

#include "sdk/gui/draw/IPlatformFactory.h"

#include <new>

namespace vgui {

CFontDesc::CFontDesc (std::string name, CCoord size, int32_t style)
	: name (std::move (name)), size (size), style (style)
{}

// The cached platform font is left out, so the copy makes its own when first asked.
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
	// A null result from createFont is not remembered as an answer: the next call tries again.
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

// The standard fonts live in the module's own storage for the whole process: no destructor runs
// at exit, and nothing of theirs stays on the heap when a host unloads the module.
struct StandardFontStorage
{
	alignas (CFontDesc) unsigned char bytes[sizeof (CFontDesc)];
};
// One slot for each index used below. The index is not checked, so another font needs a larger
// array and an index of its own.
StandardFontStorage standardFonts[8];

CFontRef makeStandardFont (int index, const char* name, CCoord size)
{
	return new (standardFonts[index].bytes) CFontDesc (name, size, kNormalFace);
}

} // namespace

// These pointers are filled during static initialisation, so an initialiser in another source file
// may run earlier and still read null.
const CFontRef kSystemFont = makeStandardFont (0, "Arial", 12);
const CFontRef kNormalFontVeryBig = makeStandardFont (1, "Arial", 18);
const CFontRef kNormalFontBig = makeStandardFont (2, "Arial", 14);
const CFontRef kNormalFont = makeStandardFont (3, "Arial", 12);
const CFontRef kNormalFontSmall = makeStandardFont (4, "Arial", 11);
const CFontRef kNormalFontSmaller = makeStandardFont (5, "Arial", 10);
const CFontRef kNormalFontVerySmall = makeStandardFont (6, "Arial", 9);
const CFontRef kSymbolFont = makeStandardFont (7, "Symbol", 12);

} // namespace vgui
