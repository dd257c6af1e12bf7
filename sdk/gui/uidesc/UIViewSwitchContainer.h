#pragma once

#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vgui {

class CControl;
class IController;
class UIDescription;
class UIViewSwitchContainer;

// Makes the view a switch container shows for an index.
class IViewSwitchController
{
public:
	explicit IViewSwitchController (UIViewSwitchContainer* container) : container (container) {}
	virtual ~IViewSwitchController () = default;
	virtual CView* createViewForIndex (int32_t index) = 0;
	virtual void switchContainerAttached () {}
	virtual void switchContainerRemoved () {}
	UIViewSwitchContainer* getContainer () const { return container; }

private:
	UIViewSwitchContainer* container;
};

// Shows one view at a time, made by its controller for the current index.
class UIViewSwitchContainer : public CViewContainer
{
public:
	explicit UIViewSwitchContainer (const CRect& size);
	~UIViewSwitchContainer () override;

	// Takes ownership.
	void setController (IViewSwitchController* controller);
	IViewSwitchController* getController () const { return controller.get (); }
	// Replaces the shown view; a press being tracked inside keeps its view until its release, and
	// the switch happens then. A switch asked for while the new view is being made (a page that
	// leaves itself as it opens) happens once that view is in place.
	void setCurrentViewIndex (int32_t index);
	int32_t getCurrentViewIndex () const { return currentIndex; }
	// Kept for the description; the switch itself happens at once.
	void setAnimationTime (uint32_t ms) { animationTime = ms; }
	uint32_t getAnimationTime () const { return animationTime; }

	bool attached (CView* parent) override;
	bool removed (CView* parent) override;
	void onMouseUpEvent (MouseUpEvent& event) override;
	void onMouseCancelEvent (MouseCancelEvent& event) override;

private:
	void applyPendingSwitch ();

	std::unique_ptr<IViewSwitchController> controller;
	int32_t currentIndex {-1};
	int32_t pendingIndex {-1};
	bool makingView {false};
	uint32_t animationTime {0};
};

// Switches among description templates by the value of a control found by its tag: the
// template at the integer part of the control's value. While the frame handles an event (and no
// animation time is set) the switch waits until after it, so that the view under the mouse is
// not destroyed during its own event.
class UIDescriptionViewSwitchController : public IViewSwitchController, public IControlListener
{
public:
	UIDescriptionViewSwitchController (UIViewSwitchContainer* container, const UIDescription* description,
									   IController* uiController);
	~UIDescriptionViewSwitchController () override;

	// Template names separated by commas (blanks around them ignored).
	void setTemplateNames (const std::string& names);
	const std::vector<std::string>& getTemplateNames () const { return templateNames; }
	void setSwitchControlTag (int32_t tag) { switchControlTag = tag; }
	int32_t getSwitchControlTag () const { return switchControlTag; }
	// The template index for a control value.
	int32_t indexForValue (float value) const;

	CView* createViewForIndex (int32_t index) override;
	void switchContainerAttached () override;
	void switchContainerRemoved () override;
	void valueChanged (CControl* control) override;

private:
	void releaseControl ();

	SharedPointer<UIDescription> description;
	IController* uiController;
	std::vector<std::string> templateNames;
	int32_t switchControlTag {-1};
	SharedPointer<CControl> switchControl;
};

} // namespace vgui
