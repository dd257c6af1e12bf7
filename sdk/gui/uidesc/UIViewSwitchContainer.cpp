/*
 * Holds one child view at a time and swaps it when the index changes, with a controller that makes
 * the view for each index. The description-driven controller finds a control by its tag when the
 * container is attached, listens to it and turns its value into a template index. That index goes
 * to setCurrentViewIndex, which puts the switch off in pendingIndex while a press is tracked or a
 * view is being made.
 */
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"

#include <algorithm>
#include <cmath>

namespace vgui {

UIViewSwitchContainer::UIViewSwitchContainer (const CRect& size) : CViewContainer (size) {}

UIViewSwitchContainer::~UIViewSwitchContainer ()
{
	// The shown view is removed before the controller that made it is deleted.
	removeAll ();
	controller = nullptr;
}

void UIViewSwitchContainer::setController (IViewSwitchController* newController)
{
	controller.reset (newController);
}

void UIViewSwitchContainer::setCurrentViewIndex (int32_t index)
{
	// Only the latest request is remembered; an earlier waiting index is overwritten.
	if (getMouseDownView () || makingView)
	{
		pendingIndex = index;
		return;
	}
	// Cleared before the early return, so that a request already dealt with does not run again.
	pendingIndex = -1;
	if (index == currentIndex || !controller)
		return;
	// Removing and making views runs outside code that may drop the last reference, and members
	// are still used after it.
	SharedPointer<UIViewSwitchContainer> keep (this);
	// Set before the view is made, so code running during its creation already reads the new
	// index. If the controller answers null, the container stays empty at this index.
	currentIndex = index;
	removeAll ();
	makingView = true;
	if (auto* view = controller->createViewForIndex (index))
		addView (view);
	makingView = false;
	// If page 3 asks for page 4 while being made, 4 waited in pendingIndex and is switched to
	// here, after page 3 was added.
	applyPendingSwitch ();
}

void UIViewSwitchContainer::applyPendingSwitch ()
{
	if (pendingIndex >= 0 && !getMouseDownView ())
		setCurrentViewIndex (pendingIndex);
}

void UIViewSwitchContainer::onMouseUpEvent (MouseUpEvent& event)
{
	SharedPointer<UIViewSwitchContainer> keep (this);
	// The base class handles the release first, and the switch then goes ahead only if no view is
	// tracked any more.
	CViewContainer::onMouseUpEvent (event);
	applyPendingSwitch ();
}

void UIViewSwitchContainer::onMouseCancelEvent (MouseCancelEvent& event)
{
	SharedPointer<UIViewSwitchContainer> keep (this);
	CViewContainer::onMouseCancelEvent (event);
	applyPendingSwitch ();
}

bool UIViewSwitchContainer::attached (CView* parent)
{
	if (!CViewContainer::attached (parent))
		return false;
	if (controller)
		controller->switchContainerAttached ();
	return true;
}

bool UIViewSwitchContainer::removed (CView* parent)
{
	// The controller is told first, while the container has not yet been detached by its base
	// class.
	if (controller)
		controller->switchContainerRemoved ();
	return CViewContainer::removed (parent);
}

// Description-driven controller ----------------------------------------------

UIDescriptionViewSwitchController::UIDescriptionViewSwitchController (UIViewSwitchContainer* container,
																	  const UIDescription* description,
																	  IController* uiController)
	: IViewSwitchController (container), description (shared (const_cast<UIDescription*> (description))),
	  uiController (uiController)
{}

UIDescriptionViewSwitchController::~UIDescriptionViewSwitchController ()
{
	releaseControl ();
}

void UIDescriptionViewSwitchController::setTemplateNames (const std::string& names)
{
	templateNames.clear ();
	size_t start = 0;
	// The pass at start == size handles the last piece: "a,b" has size 3, gives ends 1 and 3, and
	// stops at start 4.
	while (start <= names.size ())
	{
		auto end = names.find (',', start);
		if (end == std::string::npos)
			end = names.size ();
		auto name = names.substr (start, end - start);
		// For an all-blank piece both searches give npos, which erases everything, and the empty
		// name is dropped. So "a, ,b" gives "a" at index 0 and "b" at index 1.
		name.erase (0, name.find_first_not_of (' '));
		name.erase (name.find_last_not_of (' ') + 1);
		if (!name.empty ())
			templateNames.push_back (name);
		start = end + 1;
	}
}

// Rounds down and clamps to the list. With three templates 1.9 gives 1, -0.5 gives 0 and 7 gives
// 2. An empty list or a value that is not finite gives 0.
int32_t UIDescriptionViewSwitchController::indexForValue (float value) const
{
	if (templateNames.empty () || !std::isfinite (value))
		return 0;
	const auto whole = static_cast<int64_t> (std::floor (value));
	return static_cast<int32_t> (std::clamp<int64_t> (whole, 0, static_cast<int64_t> (templateNames.size ()) - 1));
}

CView* UIDescriptionViewSwitchController::createViewForIndex (int32_t index)
{
	if (!description || index < 0 || index >= static_cast<int32_t> (templateNames.size ()))
		return nullptr;
	return description->createView (templateNames[index], uiController);
}

void UIDescriptionViewSwitchController::switchContainerAttached ()
{
	// Ends any earlier registration, so that this controller does not stay a listener of a control
	// it no longer tracks.
	releaseControl ();
	auto* frame = getContainer ()->getFrame ();
	if (!frame || switchControlTag == -1)
		return;
	std::vector<CControl*> controls;
	frame->getChildViewsOfType<CControl> (controls, true);
	auto it = std::find_if (controls.begin (), controls.end (),
							[this] (CControl* c) { return c->getTag () == switchControlTag; });
	if (it == controls.end ())
		return;
	switchControl = shared (*it);
	switchControl->registerControlListener (this);
	// Applies the control's present value at once, since the container would otherwise wait for
	// the next change to show a view.
	valueChanged (switchControl);
}

void UIDescriptionViewSwitchController::switchContainerRemoved ()
{
	releaseControl ();
}

void UIDescriptionViewSwitchController::releaseControl ()
{
	if (switchControl)
		switchControl->unregisterControlListener (this);
	switchControl = nullptr;
}

void UIDescriptionViewSwitchController::valueChanged (CControl* control)
{
	auto* container = getContainer ();
	const int32_t index = indexForValue (control->getValue ());
	if (index == container->getCurrentViewIndex ())
		return;
	auto* frame = container->getFrame ();
	if (frame && frame->inEventProcessing () && container->getAnimationTime () == 0)
	{
		// The shared pointer keeps the container alive until this runs, but it may have been
		// detached or lost its controller by then, so both are checked. The controller itself is
		// not captured.
		frame->doAfterEventProcessing ([keep = shared (container), index] {
			if (keep->getController () && keep->isAttached ())
				keep->setCurrentViewIndex (index);
		});
		return;
	}
	container->setCurrentViewIndex (index);
}

} // namespace vgui
