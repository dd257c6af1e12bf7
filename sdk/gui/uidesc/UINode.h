#pragma once

#include "sdk/gui/base/CBaseObject.h"
#include "sdk/gui/uidesc/UIAttributes.h"

#include <string>
#include <string_view>
#include <vector>

namespace vgui {

// One node of a UI description: its name (a section, resource or view class), its string
// attributes and its children in the order the text gave them, duplicates included.
class UINode : public CBaseObject
{
public:
	using NodeList = std::vector<SharedPointer<UINode>>;

	explicit UINode (std::string name) : name (std::move (name)) {}

	const std::string& getName () const { return name; }
	UIAttributes& getAttributes () { return attributes; }
	const UIAttributes& getAttributes () const { return attributes; }
	const NodeList& getChildren () const { return children; }
	void addChild (SharedPointer<UINode> child) { children.push_back (std::move (child)); }
	// The first child of that name, or null.
	UINode* getChild (std::string_view childName) const;

private:
	std::string name;
	UIAttributes attributes;
	NodeList children;
};

} // namespace vgui
