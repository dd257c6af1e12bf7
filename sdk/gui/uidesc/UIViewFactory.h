#pragma once

#include "sdk/gui/uidesc/IViewCreator.h"

#include <string>
#include <string_view>

namespace vgui {

class IController;

// The process-wide table of view creators by class name; the toolkit's own classes are in it
// from the first use. Views are made by the creator of the "class" attribute and then shaped by
// the apply of each class up the base chain.
class UIViewFactory
{
public:
	// The creator stays owned by the caller and must outlive its registration.
	static void registerViewCreator (const IViewCreator& creator);
	static void unregisterViewCreator (const IViewCreator& creator);
	static const IViewCreator* getViewCreator (std::string_view className);

	// A new view (one reference for the caller) for the attributes, or null for an unknown class.
	static CView* createView (const UIAttributes& attributes, const UIDescription* description);
	// Applies the attributes down the class's base chain; false when a creator refused.
	static bool applyAttributeValues (CView* view, std::string_view className, const UIAttributes& attributes,
									  const UIDescription* description);
	// An attribute's value as the creators of the class chain read it back from the view.
	static bool getAttributeValue (CView* view, std::string_view className, const std::string& name, std::string& value,
								   const UIDescription* description);
};

} // namespace vgui
