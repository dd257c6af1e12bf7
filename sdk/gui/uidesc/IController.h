#pragma once

#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/uidesc/UIAttributes.h"

#include <cstdint>
#include <string_view>

namespace vgui {

class CView;
class UIDescription;

// What a description's views are built with: tags and listeners for controls, custom views by
// name, a last look at each view, and sub-controllers for parts of the tree.
class IController : public IControlListener
{
public:
	// The tag for a control-tag name; registeredTag is what the description says (-1 when unknown).
	virtual int32_t getTagForName (std::string_view name, int32_t registeredTag) const { return registeredTag; }
	// The listener for controls of that control-tag name.
	virtual IControlListener* getControlListener (std::string_view controlTagName) { return this; }
	// A view for a node with "custom-view-name", or null for the standard one.
	virtual CView* createView (const UIAttributes& attributes, const UIDescription* description) { return nullptr; }
	// Sees every view made; answers the view to use (the same one, usually).
	virtual CView* verifyView (CView* view, const UIAttributes& attributes, const UIDescription* description)
	{
		return view;
	}
	// A new controller for a node with "sub-controller", owned by that node's view; null for none.
	virtual IController* createSubController (std::string_view name, const UIDescription* description)
	{
		return nullptr;
	}
	// The view that owns this controller as its sub-controller goes (or was never made). A
	// controller shared between views and counted by references gives up the view's reference
	// here instead of going at once.
	virtual void releasedByView () { delete this; }
};

// Passes everything it does not handle itself on to a parent controller.
class DelegationController : public IController
{
public:
	explicit DelegationController (IController* parent) : parent (parent) {}

	void valueChanged (CControl* control) override
	{
		if (parent)
			parent->valueChanged (control);
	}
	int32_t controlModifierClicked (CControl* control, CButtonState buttons) override
	{
		return parent ? parent->controlModifierClicked (control, buttons) : 0;
	}
	void controlBeginEdit (CControl* control) override
	{
		if (parent)
			parent->controlBeginEdit (control);
	}
	void controlEndEdit (CControl* control) override
	{
		if (parent)
			parent->controlEndEdit (control);
	}
	void controlTagWillChange (CControl* control) override
	{
		if (parent)
			parent->controlTagWillChange (control);
	}
	void controlTagDidChange (CControl* control) override
	{
		if (parent)
			parent->controlTagDidChange (control);
	}
	int32_t getTagForName (std::string_view name, int32_t registeredTag) const override
	{
		return parent ? parent->getTagForName (name, registeredTag) : registeredTag;
	}
	IControlListener* getControlListener (std::string_view name) override
	{
		return parent ? parent->getControlListener (name) : this;
	}
	CView* createView (const UIAttributes& attributes, const UIDescription* description) override
	{
		return parent ? parent->createView (attributes, description) : nullptr;
	}
	CView* verifyView (CView* view, const UIAttributes& attributes, const UIDescription* description) override
	{
		return parent ? parent->verifyView (view, attributes, description) : view;
	}
	IController* createSubController (std::string_view name, const UIDescription* description) override
	{
		return parent ? parent->createSubController (name, description) : nullptr;
	}

protected:
	IController* getParentController () const { return parent; }

private:
	IController* parent;
};

} // namespace vgui
