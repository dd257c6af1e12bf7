/*
 * Finds a child by name with a linear search in text order, so later duplicates are not reached.
 */
#include "sdk/gui/uidesc/UINode.h"

#include <algorithm>

namespace vgui {

UINode* UINode::getChild (std::string_view childName) const
{
	auto it = std::find_if (children.begin (), children.end (),
							[&] (const auto& child) { return child->getName () == childName; });
	return it == children.end () ? nullptr : it->get ();
}

} // namespace vgui
