#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/uidesc/IController.h"
#include "sdk/gui/uidesc/UINode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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
	CFontDesc* getFont (std::string_view name) const;
	std::string lookupFontName (const CFontDesc* font) const;

	// Bitmaps are made on first use by the bitmap creator and kept.
	void setBitmapCreator (BitmapCreator creator);
	CBitmap* getBitmap (std::string_view name) const;
	std::string lookupBitmapName (const CBitmap* bitmap) const;

	// Control tags: -1 for an unknown name; the name of a tag, or empty.
	int32_t getTagForName (std::string_view name) const;
	std::string lookupControlTagName (int32_t tag) const;

	// A custom attribute set; with create, an unknown name gets a new empty set.
	UIAttributes* getCustomAttributes (std::string_view name, bool create = false);

	// Builds a template's view tree (one reference for the caller) with the controller (which may
	// be null). Each node's view comes from its "custom-view-name" through the controller or from
	// the factory by its class; a "sub-controller" is made before its node's view, serves that
	// node and its children, and is owned by the view. A child's "template" attribute builds that
	// template in its place. Any unknown class, template cycle or refused attribute value set
	// gives null with a message naming the node path, and nothing of the tree is kept.
	CView* createView (std::string_view templateName, IController* controller) const;
	const std::string& getCreateError () const { return createError; }

	// While a tree is built: the tag of a control-tag name as the controller in charge sees it,
	// and the listener it gives that name's controls.
	int32_t resolveControlTag (std::string_view name) const;
	IControlListener* getControlListenerFor (std::string_view name) const;
	IController* getCurrentController () const { return currentController; }

	// A template's node, or null.
	const UINode* getTemplate (std::string_view name) const;
	std::vector<std::string> getTemplateNames () const;
	const UINode* getRoot () const { return root; }

private:
	// The member of the top object's section, or null.
	const UINode* section (std::string_view name) const;
	SharedPointer<CView> build (const UINode& node, const std::string& className, const std::string& path,
								std::vector<std::string>& templateStack) const;

	SharedPointer<UINode> root;
	std::string parseError;
	BitmapCreator bitmapCreator;
	mutable std::map<std::string, SharedPointer<CFontDesc>, std::less<>> fonts;
	mutable std::map<std::string, SharedPointer<CBitmap>, std::less<>> bitmaps;
	mutable std::string createError;
	mutable IController* currentController {nullptr};
	std::map<std::string, UIAttributes, std::less<>> createdCustomAttributes;
};

} // namespace vgui
