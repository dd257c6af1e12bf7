#pragma once

#include "sdk/gui/uidesc/UIAttributes.h"

#include <string>
#include <vector>

namespace vgui {

class CView;
class UIDescription;

// Makes the views of one class from description attributes and reads their attributes back.
// apply runs for the class and then for each base class in turn, until one answers false.
class IViewCreator
{
public:
	enum AttrType
	{
		kUnknownType = 0,
		kBooleanType,
		kIntegerType,
		kFloatType,
		kStringType,
		kColorType,
		kFontType,
		kBitmapType,
		kPointType,
		kRectType,
		kTagType,
		kListType,
		kGradientType
	};
	using StringList = std::vector<std::string>;

	virtual ~IViewCreator () = default;
	virtual const char* getViewName () const = 0;
	// The class whose creator applies next, or null.
	virtual const char* getBaseViewName () const = 0;
	virtual const char* getDisplayName () const { return getViewName (); }
	virtual CView* create (const UIAttributes& attributes, const UIDescription* description) const = 0;
	virtual bool apply (CView* view, const UIAttributes& attributes, const UIDescription* description) const = 0;
	virtual bool getAttributeNames (StringList& names) const = 0;
	virtual AttrType getAttributeType (const std::string& name) const = 0;
	virtual bool getAttributeValue (CView* view, const std::string& name, std::string& value,
									const UIDescription* description) const = 0;
	virtual bool getPossibleListValues (const std::string& name, StringList& values) const { return false; }
	virtual bool getAttributeValueRange (const std::string& name, double& min, double& max) const { return false; }
};

// Defaults for a creator: no attributes of its own.
class ViewCreatorAdapter : public IViewCreator
{
public:
	CView* create (const UIAttributes&, const UIDescription*) const override { return nullptr; }
	bool apply (CView*, const UIAttributes&, const UIDescription*) const override { return true; }
	bool getAttributeNames (StringList&) const override { return true; }
	AttrType getAttributeType (const std::string&) const override { return kUnknownType; }
	bool getAttributeValue (CView*, const std::string&, std::string&, const UIDescription*) const override
	{
		return false;
	}
};

} // namespace vgui
