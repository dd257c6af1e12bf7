#pragma once

#include "sdk/gui/draw/IPlatformFont.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace vgui {

// Fonts through Pango on a fontconfig set of our own. The set starts as a copy of the system's
// configuration; font files added here are seen by this engine only, never by the host process's
// own fontconfig or Pango.
class CairoFontEngine : public IFontEngine
{
public:
	CairoFontEngine ();
	~CairoFontEngine () override;
	CairoFontEngine (const CairoFontEngine&) = delete;
	CairoFontEngine& operator= (const CairoFontEngine&) = delete;

	SharedPointer<IPlatformFont> createFont (const std::string& name, CCoord size, int32_t style) override;
	// A file added before is not added again (and answers true).
	bool addFontFile (const std::string& path) override;
	// Adds the files of a folder whose names contain ".otf", then those with ".ttf" (either case);
	// no recursion, names starting with "." skipped. Answers the paths newly added.
	std::vector<std::string> addFontFolder (const std::string& folder);
	std::vector<std::string> getAllFontFamilies () const override;
	uint64_t getGeneration () const override { return generation; }

	// The family that serves a name: the alias table's choice for names of fonts we do not ship,
	// else the name itself.
	static std::string resolveFamily (std::string_view name);

	PangoFontMap* getFontMap () const;

private:
	struct Impl;
	std::unique_ptr<Impl> impl;
	uint64_t generation;
};

// A Pango font of a CairoFontEngine.
class CairoFont : public IPlatformFont
{
public:
	~CairoFont () override;

	double getAscent () const override { return ascent; }
	double getDescent () const override { return descent; }
	double getLeading () const override { return leading; }
	double getCapHeight () const override { return capHeight; }
	std::string getResolvedFamily () const override { return resolvedFamily; }
	CCoord getStringWidth (std::string_view utf8Text, bool antialias = true) const override;

	// A drawing layout of the font holding one line of text, set up for drawing into cr's target
	// under matrix. The layout is the font's own and stays valid until the next call. The font keeps
	// the layouts of the texts it drew last: a text drawn again is not shaped again unless the
	// matrix's linear part or the target's font options changed.
	PangoLayout* prepareLayout (cairo_t* cr, const cairo_matrix_t& matrix, std::string_view utf8Text,
								bool antialias) const;
	// How many drawing layouts the font keeps (both antialias modes): at most kKeptLayouts a mode.
	size_t countDrawLayouts () const;
	static constexpr size_t kKeptLayouts = 512;

private:
	friend class CairoFontEngine;
	CairoFont (PangoFontMap* fontMap, const std::string& family, CCoord size, int32_t style);
	PangoLayout* createLayout (PangoContext* context, std::string_view utf8Text) const;

	struct Data;
	std::unique_ptr<Data> data;
	double ascent {0.};
	double descent {0.};
	double leading {0.};
	double capHeight {0.};
	std::string resolvedFamily;
};

} // namespace vgui
