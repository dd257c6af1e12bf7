#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/base/CPoint.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vgui {

// A font resolved by a font engine, with its metrics in the same units as its size.
class IPlatformFont : public ReferenceCounted
{
public:
	virtual double getAscent () const = 0;
	virtual double getDescent () const = 0;
	virtual double getLeading () const = 0;
	virtual double getCapHeight () const = 0;
	// The family the engine actually uses for this font.
	virtual std::string getResolvedFamily () const = 0;
	virtual CCoord getStringWidth (std::string_view utf8Text, bool antialias = true) const = 0;
};

// Creates platform fonts from a family name, a size and style bits. Each engine has its own
// set of font files, so fonts added to one engine are seen by nothing else.
class IFontEngine
{
public:
	virtual ~IFontEngine () = default;

	virtual SharedPointer<IPlatformFont> createFont (const std::string& name, CCoord size, int32_t style) = 0;
	// Makes a font file usable through this engine only; false when the file is not a font.
	virtual bool addFontFile (const std::string& path) = 0;
	virtual std::vector<std::string> getAllFontFamilies () const = 0;
	// Unique per engine for the life of the process; changes whenever the engine's fonts change.
	virtual uint64_t getGeneration () const = 0;
};

} // namespace vgui
