#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/uidesc/UINode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vgui {

// A parsed UI description: its resources (bitmaps, fonts, colours, control tags, custom attribute
// sets) and its templates, with lookups by name and back from a value to its name. Names
// starting with "~ " are the toolkit's standard colours and fonts.
class UIDescription : public CBaseObject
{
public:
	// Makes a bitmap from a description's bitmap node (its "path" and other attributes); null
	// when it cannot.
	using BitmapCreator = std::function<SharedPointer<CBitmap> (const std::string& name, const UIAttributes& node)>;

	// Reads the JSON text; false with a message naming the node path when it is malformed. A
	// failed parse keeps nothing.
	bool parse (std::string_view json);
	const std::string& getParseError () const { return parseError; }
	bool isParsed () const { return root != nullptr; }

	// Colours: the description's table, then the name itself as "#rrggbb(aa)". An unknown name
	// answers false and opaque white.
	virtual bool getColor (std::string_view name, CColor& color) const;
	// The name of a colour in the description's table (standard names included), or empty.
	std::string lookupColorName (const CColor& color) const;

	// Fonts of the table, or the standard fonts; null when unknown.
	CFontDesc* getFont (std::string_view name);
	std::string lookupFontName (const CFontDesc* font) const;

	// Bitmaps are made on first use by the bitmap creator and kept.
	void setBitmapCreator (BitmapCreator creator);
	CBitmap* getBitmap (std::string_view name);
	std::string lookupBitmapName (const CBitmap* bitmap) const;

	// Control tags: -1 for an unknown name; the name of a tag, or empty.
	int32_t getTagForName (std::string_view name) const;
	std::string lookupControlTagName (int32_t tag) const;

	// A custom attribute set; with create, an unknown name gets a new empty set.
	UIAttributes* getCustomAttributes (std::string_view name, bool create = false);

	// A template's node, or null.
	const UINode* getTemplate (std::string_view name) const;
	std::vector<std::string> getTemplateNames () const;
	const UINode* getRoot () const { return root; }

private:
	// The member of the top object's section, or null.
	const UINode* section (std::string_view name) const;

	SharedPointer<UINode> root;
	std::string parseError;
	BitmapCreator bitmapCreator;
	std::map<std::string, SharedPointer<CFontDesc>, std::less<>> fonts;
	std::map<std::string, SharedPointer<CBitmap>, std::less<>> bitmaps;
	std::map<std::string, UIAttributes, std::less<>> createdCustomAttributes;
};

} // namespace vgui
