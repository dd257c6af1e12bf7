#include "sdk/gui/cairo/CairoFontEngine.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/draw/CFontDesc.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <list>
#include <set>
#include <unordered_map>

namespace vgui {
namespace {

std::atomic<uint64_t> nextGeneration {1};

// Families named by the editor that Debian does not ship, and what draws them here. The choice
// favours fonts whose advance widths come closest, since text widths decide layouts:
// - "Arial" (the standard fonts): Liberation Sans, metric-compatible with it, so every string
//   keeps the width it was laid out for.
// - Barlow Condensed (the skin's caption font): DejaVu Sans Condensed, a condensed sans whose
//   capitals are as narrow as the captions were laid out for.
// - Barlow and its semi-condensed cut: Lato, the narrowest of the packaged grotesque faces with a
//   similar x-height.
// - "Nunito": Inter, a plain sans whose average advance is close to Nunito's.
// - "BitPDisp" (the tooltip's display face): DejaVu Sans Mono, a clear monospaced face.
struct Alias
{
	const char* name;
	const char* family;
};
constexpr Alias kAliases[] = {
	{"Arial", "Liberation Sans"},
	{"Barlow", "Lato"},
	{"Barlow Condensed", "DejaVu Sans Condensed"},
	{"Barlow-Condensed", "DejaVu Sans Condensed"},
	{"BarlowCondensed", "DejaVu Sans Condensed"},
	{"Barlow Semi Condensed", "Lato"},
	{"BarlowSemiCondensed", "Lato"},
	{"Nunito", "Inter"},
	{"BitPDisp", "DejaVu Sans Mono"},
};

bool equalsNoCase (std::string_view a, std::string_view b)
{
	return a.size () == b.size () && std::equal (a.begin (), a.end (), b.begin (), [] (char x, char y) {
			   return std::tolower (static_cast<unsigned char> (x)) == std::tolower (static_cast<unsigned char> (y));
		   });
}

bool containsNoCase (std::string_view text, std::string_view part)
{
	if (part.size () > text.size ())
		return false;
	for (size_t i = 0; i + part.size () <= text.size (); ++i)
		if (equalsNoCase (text.substr (i, part.size ()), part))
			return true;
	return false;
}

// Unhinted outlines and metrics, so widths scale exactly with the font size and the transform.
void applyFontOptions (PangoContext* context, bool antialias)
{
	cairo_font_options_t* options = cairo_font_options_create ();
	cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
	cairo_font_options_set_antialias (options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
	pango_cairo_context_set_font_options (context, options);
	cairo_font_options_destroy (options);
	pango_context_set_round_glyph_positions (context, FALSE);
}

// Pango only takes valid UTF-8; invalid bytes show as replacement characters.
void setLayoutText (PangoLayout* layout, std::string_view text)
{
	if (utf8::isValid (text))
		pango_layout_set_text (layout, text.data (), static_cast<int> (text.size ()));
	else
	{
		const std::string valid = utf8::makeValid (text);
		pango_layout_set_text (layout, valid.data (), static_cast<int> (valid.size ()));
	}
}

} // namespace

// Engine -------------------------------------------------------------------

struct CairoFontEngine::Impl
{
	FcConfig* config {nullptr};
	PangoFontMap* fontMap {nullptr};
	std::set<std::string> addedFiles;
};

CairoFontEngine::CairoFontEngine () : impl (std::make_unique<Impl> ()), generation (nextGeneration++)
{
	impl->config = FcInitLoadConfigAndFonts ();
	impl->fontMap = pango_cairo_font_map_new_for_font_type (CAIRO_FONT_TYPE_FT);
	if (impl->config && impl->fontMap && PANGO_IS_FC_FONT_MAP (impl->fontMap))
		pango_fc_font_map_set_config (PANGO_FC_FONT_MAP (impl->fontMap), impl->config);
}

CairoFontEngine::~CairoFontEngine ()
{
	if (impl->fontMap)
	{
		// The font map's caches refer back to it; shutting it down breaks those cycles so the map
		// and its fontconfig set are freed with the engine.
		if (PANGO_IS_FC_FONT_MAP (impl->fontMap))
			pango_fc_font_map_shutdown (PANGO_FC_FONT_MAP (impl->fontMap));
		g_object_unref (impl->fontMap);
	}
	if (impl->config)
		FcConfigDestroy (impl->config);
}

PangoFontMap* CairoFontEngine::getFontMap () const
{
	return impl->fontMap;
}

std::string CairoFontEngine::resolveFamily (std::string_view name)
{
	for (const auto& alias : kAliases)
		if (equalsNoCase (name, alias.name))
			return alias.family;
	return std::string (name);
}

SharedPointer<IPlatformFont> CairoFontEngine::createFont (const std::string& name, CCoord size, int32_t style)
{
	if (!impl->fontMap || size <= 0.)
		return nullptr;
	return owned<IPlatformFont> (new CairoFont (impl->fontMap, resolveFamily (name), size, style));
}

bool CairoFontEngine::addFontFile (const std::string& path)
{
	if (!impl->config || !impl->fontMap)
		return false;
	if (impl->addedFiles.count (path))
		return true;
	if (!FcConfigAppFontAddFile (impl->config, reinterpret_cast<const FcChar8*> (path.c_str ())))
		return false;
	impl->addedFiles.insert (path);
	pango_fc_font_map_config_changed (PANGO_FC_FONT_MAP (impl->fontMap));
	generation = nextGeneration++;
	return true;
}

std::vector<std::string> CairoFontEngine::addFontFolder (const std::string& folder)
{
	std::vector<std::string> candidates[2];
	std::error_code ec;
	for (const auto& entry : std::filesystem::directory_iterator (folder, ec))
	{
		const std::string fileName = entry.path ().filename ().string ();
		if (fileName.empty () || fileName[0] == '.' || !entry.is_regular_file (ec))
			continue;
		if (containsNoCase (fileName, ".otf"))
			candidates[0].push_back (entry.path ().string ());
		else if (containsNoCase (fileName, ".ttf"))
			candidates[1].push_back (entry.path ().string ());
	}
	std::vector<std::string> added;
	for (auto& list : candidates)
	{
		std::sort (list.begin (), list.end ());
		for (const auto& path : list)
			if (!impl->addedFiles.count (path) && addFontFile (path))
				added.push_back (path);
	}
	return added;
}

std::vector<std::string> CairoFontEngine::getAllFontFamilies () const
{
	std::vector<std::string> names;
	if (!impl->fontMap)
		return names;
	PangoFontFamily** families = nullptr;
	int count = 0;
	pango_font_map_list_families (impl->fontMap, &families, &count);
	for (int i = 0; i < count; ++i)
		names.emplace_back (pango_font_family_get_name (families[i]));
	g_free (families);
	std::sort (names.begin (), names.end ());
	return names;
}

// Font ---------------------------------------------------------------------

namespace {

// What a drawing context was last set up for: the linear part of the matrix (Pango ignores the
// translation) and the target surface's font options. While both stay, the context is not touched,
// so its layouts keep their shaping.
struct DrawTarget
{
	double xx {0.}, yx {0.}, xy {0.}, yy {0.};
	cairo_font_options_t* surfaceOptions {nullptr};

	DrawTarget () = default;
	DrawTarget (const DrawTarget&) = delete;
	DrawTarget& operator= (const DrawTarget&) = delete;
	~DrawTarget ()
	{
		if (surfaceOptions)
			cairo_font_options_destroy (surfaceOptions);
	}

	// Answers whether matrix and cr's target differ from those last seen, and remembers them.
	bool update (cairo_t* cr, const cairo_matrix_t& m, cairo_font_options_t* scratch)
	{
		cairo_surface_get_font_options (cairo_get_target (cr), scratch);
		const bool same = surfaceOptions && m.xx == xx && m.yx == yx && m.xy == xy && m.yy == yy &&
						  cairo_font_options_equal (scratch, surfaceOptions);
		if (same)
			return false;
		xx = m.xx;
		yx = m.yx;
		xy = m.xy;
		yy = m.yy;
		if (surfaceOptions)
			cairo_font_options_destroy (surfaceOptions);
		surfaceOptions = cairo_font_options_copy (scratch);
		return true;
	}
};

// The shaped layouts of the texts a font drew last, on one Pango context. A text drawn again finds
// its layout shaped (Pango shapes a layout again by itself once its context changed). Beyond
// kCapacity texts, a new text takes the layout of the least recently drawn one only if that text
// was not asked for in the last kStaleAfter requests (an aligned label asks twice); else it is
// drawn in a spare layout. So a set of texts drawn in turn that is larger than the cache keeps
// kCapacity of them shaped instead of shaping every one again, and the texts drawn once take the
// spare layout, warm in memory, instead of layouts left cold.
template <size_t kCapacity>
class LayoutCache
{
public:
	LayoutCache () = default;
	LayoutCache (const LayoutCache&) = delete;
	LayoutCache& operator= (const LayoutCache&) = delete;
	~LayoutCache ()
	{
		for (auto& entry : entries)
			g_object_unref (entry.layout);
		if (spare)
			g_object_unref (spare);
	}

	// The layout holding text, made with makeLayout if there is none.
	template <class MakeLayout>
	PangoLayout* get (std::string_view text, MakeLayout&& makeLayout)
	{
		++requests;
		if (auto found = index.find (text); found != index.end ())
		{
			entries.splice (entries.begin (), entries, found->second);
			found->second->lastRequest = requests;
			return found->second->layout;
		}
		if (entries.size () < kCapacity)
		{
			entries.push_front ({std::string (text), makeLayout (text), requests});
			index.emplace (entries.front ().text, entries.begin ());
			return entries.front ().layout;
		}
		if (requests - entries.back ().lastRequest > kStaleAfter)
		{
			// The oldest entry and its index node take the new text.
			entries.splice (entries.begin (), entries, std::prev (entries.end ()));
			Entry& reused = entries.front ();
			auto node = index.extract (reused.text);
			reused.text = text;
			reused.lastRequest = requests;
			setLayoutText (reused.layout, text);
			node.key () = reused.text;
			index.insert (std::move (node));
			return reused.layout;
		}
		if (!spare)
		{
			spare = makeLayout (text);
			spareText = text;
		}
		else if (spareText != text)
		{
			setLayoutText (spare, text);
			spareText = text;
		}
		return spare;
	}

	size_t size () const { return entries.size (); }

private:
	static constexpr uint64_t kStaleAfter = 4 * kCapacity;

	struct Entry
	{
		std::string text;
		PangoLayout* layout;
		uint64_t lastRequest; // the request that asked for it last
	};
	std::list<Entry> entries;                                                        // most recently drawn first
	std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index; // views of the entries' texts
	PangoLayout* spare {nullptr};
	std::string spareText;
	uint64_t requests {0};
};

} // namespace

struct CairoFont::Data
{
	PangoFontMap* fontMap {nullptr};
	PangoFontDescription* description {nullptr};
	PangoContext* measureContext[2] {nullptr, nullptr}; // aliased, antialiased
	PangoLayout* measureLayout[2] {nullptr, nullptr};   // reused for every width query
	PangoContext* drawContext[2] {nullptr, nullptr};    // aliased, antialiased
	LayoutCache<kKeptLayouts> drawLayouts[2];           // on the drawing contexts
	DrawTarget drawTarget[2];
	cairo_font_options_t* scratchOptions {nullptr};
	bool underline {false};
	bool strikethrough {false};
};

CairoFont::CairoFont (PangoFontMap* fontMap, const std::string& family, CCoord size, int32_t style)
	: data (std::make_unique<Data> ())
{
	data->fontMap = PANGO_FONT_MAP (g_object_ref (fontMap));
	data->description = pango_font_description_new ();
	pango_font_description_set_family (data->description, family.c_str ());
	pango_font_description_set_absolute_size (data->description, size * PANGO_SCALE);
	pango_font_description_set_weight (data->description,
									   (style & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style (data->description,
									  (style & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
	data->underline = (style & kUnderlineFace) != 0;
	data->strikethrough = (style & kStrikethroughFace) != 0;
	for (int aa = 0; aa < 2; ++aa)
	{
		data->measureContext[aa] = pango_font_map_create_context (data->fontMap);
		applyFontOptions (data->measureContext[aa], aa == 1);
	}

	PangoContext* context = data->measureContext[1];
	if (PangoFont* font = pango_font_map_load_font (data->fontMap, context, data->description))
	{
		PangoFontDescription* actual = pango_font_describe (font);
		resolvedFamily = pango_font_description_get_family (actual);
		pango_font_description_free (actual);
		PangoFontMetrics* metrics = pango_font_get_metrics (font, nullptr);
		ascent = pango_font_metrics_get_ascent (metrics) / double (PANGO_SCALE);
		descent = pango_font_metrics_get_descent (metrics) / double (PANGO_SCALE);
		leading = std::max (0., pango_font_metrics_get_height (metrics) / double (PANGO_SCALE) - ascent - descent);
		pango_font_metrics_unref (metrics);
		g_object_unref (font);
	}
	PangoLayout* layout = createLayout (context, "H");
	PangoRectangle ink;
	pango_layout_get_extents (layout, &ink, nullptr);
	capHeight = ink.height / double (PANGO_SCALE);
	g_object_unref (layout);
}

CairoFont::~CairoFont ()
{
	for (int aa = 0; aa < 2; ++aa)
	{
		if (data->measureLayout[aa])
			g_object_unref (data->measureLayout[aa]);
		for (auto* context : {data->measureContext[aa], data->drawContext[aa]})
			if (context)
				g_object_unref (context);
	}
	if (data->scratchOptions)
		cairo_font_options_destroy (data->scratchOptions);
	pango_font_description_free (data->description);
	g_object_unref (data->fontMap);
}

PangoLayout* CairoFont::createLayout (PangoContext* context, std::string_view utf8Text) const
{
	PangoLayout* layout = pango_layout_new (context);
	pango_layout_set_font_description (layout, data->description);
	pango_layout_set_single_paragraph_mode (layout, TRUE);
	if (data->underline || data->strikethrough)
	{
		PangoAttrList* attributes = pango_attr_list_new ();
		if (data->underline)
			pango_attr_list_insert (attributes, pango_attr_underline_new (PANGO_UNDERLINE_SINGLE));
		if (data->strikethrough)
			pango_attr_list_insert (attributes, pango_attr_strikethrough_new (TRUE));
		pango_layout_set_attributes (layout, attributes);
		pango_attr_list_unref (attributes);
	}
	setLayoutText (layout, utf8Text);
	return layout;
}

CCoord CairoFont::getStringWidth (std::string_view utf8Text, bool antialias) const
{
	if (utf8Text.empty ())
		return 0.;
	PangoLayout*& layout = data->measureLayout[antialias ? 1 : 0];
	if (!layout)
		layout = createLayout (data->measureContext[antialias ? 1 : 0], utf8Text);
	else
		setLayoutText (layout, utf8Text);
	PangoRectangle logical;
	pango_layout_get_extents (layout, nullptr, &logical);
	return logical.width / double (PANGO_SCALE);
}

PangoLayout* CairoFont::prepareLayout (cairo_t* cr, const cairo_matrix_t& matrix, std::string_view utf8Text,
									   bool antialias) const
{
	const int aa = antialias ? 1 : 0;
	PangoContext*& context = data->drawContext[aa];
	if (!context)
	{
		context = pango_font_map_create_context (data->fontMap);
		applyFontOptions (context, antialias);
		data->scratchOptions = data->scratchOptions ? data->scratchOptions : cairo_font_options_create ();
	}
	if (data->drawTarget[aa].update (cr, matrix, data->scratchOptions))
	{
		cairo_save (cr);
		cairo_set_matrix (cr, &matrix);
		pango_cairo_update_context (cr, context);
		cairo_restore (cr);
	}
	return data->drawLayouts[aa].get (utf8Text,
									  [this, context] (std::string_view text) { return createLayout (context, text); });
}

size_t CairoFont::countDrawLayouts () const
{
	return data->drawLayouts[0].size () + data->drawLayouts[1].size ();
}

} // namespace vgui
