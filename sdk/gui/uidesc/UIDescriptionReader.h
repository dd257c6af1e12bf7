#pragma once

#include "sdk/gui/uidesc/UINode.h"

#include <string>
#include <string_view>

namespace vgui {

// Reads the JSON form of a UI description into a node tree. Every object becomes a node named by
// its key; an object's "attributes" member fills that node's attributes and its "children"
// member gives its children, keeping duplicate keys in their order. Every leaf must be a string:
// a number, a boolean or null is an error, as is malformed JSON. Errors name the node path.
class UIDescriptionReader
{
public:
	struct Result
	{
		SharedPointer<UINode> root; // null on error
		std::string error;
	};

	static Result read (std::string_view json);
};

} // namespace vgui
