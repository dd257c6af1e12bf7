#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/draw/CBitmap.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vgui {

// A view of a template being written: its class, its attributes in the order given and its
// children, duplicates and all.
class UIViewNode
{
public:
	explicit UIViewNode (std::string className) : className (std::move (className)) {}

	UIViewNode& attr (const std::string& name, const std::string& value);
	UIViewNode& attr (const std::string& name, const char* value) { return attr (name, std::string (value)); }
	UIViewNode& attr (const std::string& name, double value);
	UIViewNode& attr (const std::string& name, bool value);
	UIViewNode& at (CCoord x, CCoord y);
	UIViewNode& size (CCoord width, CCoord height);
	UIViewNode& sub (const std::string& subControllerName) { return attr ("sub-controller", subControllerName); }
	UIViewNode& add (UIViewNode child);

	const std::string& getClassName () const { return className; }
	const std::vector<std::pair<std::string, std::string>>& getAttributes () const { return attributes; }
	const std::vector<UIViewNode>& getChildren () const { return children; }

private:
	std::string className;
	std::vector<std::pair<std::string, std::string>> attributes;
	std::vector<UIViewNode> children;
};

inline UIViewNode view (std::string className)
{
	return UIViewNode (std::move (className));
}

// Writes a UI description from code, so that tags, sizes and colours come from the same
// constants the views use. The text is deterministic: sections and entries in the order given.
class UIDescriptionBuilder
{
public:
	UIDescriptionBuilder& color (const std::string& name, const CColor& value);
	UIDescriptionBuilder& font (const std::string& name, const std::string& family, double size, bool bold = false,
								bool italic = false);
	UIDescriptionBuilder& bitmap (const std::string& name, const std::string& path);
	// A bitmap drawn nine-part tiled with the given insets ("nineparttiled-offsets").
	UIDescriptionBuilder& bitmap (const std::string& name, const std::string& path,
								  const CNinePartTiledDescription& offsets);
	UIDescriptionBuilder& tag (const std::string& name, int32_t value);
	UIDescriptionBuilder& custom (const std::string& name,
								  std::vector<std::pair<std::string, std::string>> values = {});
	// A template whose root is the node (its class becomes the template's "class").
	UIDescriptionBuilder& tpl (const std::string& name, UIViewNode root);

	std::string write () const;

private:
	using Pairs = std::vector<std::pair<std::string, std::string>>;
	struct Named
	{
		std::string name;
		Pairs values;
	};

	std::vector<Named> bitmaps;
	std::vector<Named> fonts;
	Pairs colors;
	Pairs tags;
	std::vector<Named> customs;
	std::vector<std::pair<std::string, UIViewNode>> templates;
};

} // namespace vgui
