/*
 * Keeps a control's value, reports edits and changes to listeners, and decides when it needs
 * drawing. A user change runs beginEdit, userChangedValueNormalized and endEdit, and the middle
 * step notifies and repaints only if the value moved. Comparing value with oldValue makes the
 * control dirty, and a counter lets edits nest. The wheel support holds one edit open over many
 * wheel steps, with a timer to close it.
 */
#include "sdk/gui/controls/CControl.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"

#include <algorithm>

namespace vgui {
namespace {

bool defaultValueAsked (CButtonState buttons)
{
	// The modifier state must match exactly: a double click with any modifier held does not pass
	// by the second test.
	return buttons.isLeftButton () && (buttons.getModifierState () == kDefaultValueModifier ||
									   (buttons.isDoubleClick () && buttons.getModifierState () == 0));
}

CControl::CheckDefaultValueFunc& checkFunc ()
{
	// One function for the whole process, built on first use; while it is empty, checkDefaultValue
	// falls back to defaultValueAsked.
	static CControl::CheckDefaultValueFunc func;
	return func;
}

CControl::CheckDefaultValueEventFunc& checkEventFunc ()
{
	static CControl::CheckDefaultValueEventFunc func;
	return func;
}

} // namespace

CControl::CControl (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
	: CView (size), listener (listener), tag (tag)
{
	if (background)
		setBackground (background);
}

// Registered listeners and an open edit are not copied: the copy starts with an empty list and an
// edit count of 0.
CControl::CControl (const CControl& other)
	: CView (other), value (other.value), vmin (other.vmin), vmax (other.vmax), defaultValue (other.defaultValue),
	  oldValue (other.oldValue), wheelInc (other.wheelInc), listener (other.listener), tag (other.tag)
{}

void CControl::setValue (float val)
{
	value = val;
}

void CControl::setValueNormalized (float val)
{
	if (getRange () == 0.f)
	{
		setValue (vmin);
		return;
	}
	// With min -10 and max 10, 0.75 gives 5. A reversed range works too: min 10 and max 0 turn
	// 0.25 into 7.5.
	setValue (vmin + std::clamp (val, 0.f, 1.f) * getRange ());
}

float CControl::getValueNormalized () const
{
	// An empty range would divide by zero.
	if (getRange () == 0.f)
		return 0.f;
	return std::clamp ((value - vmin) / getRange (), 0.f, 1.f);
}

void CControl::bounceValue ()
{
	// min may lie above max, so the bounds are sorted before comparing.
	const float low = std::min (vmin, vmax);
	const float high = std::max (vmin, vmax);
	if (value < low)
		setValue (low);
	else if (value > high)
		setValue (high);
}

template <typename Fn>
void CControl::tellListeners (Fn&& fn)
{
	// A listener may let go of the control; this reference keeps it alive until the others have
	// been told.
	SharedPointer<CControl> keep (this);
	if (listener)
		fn (listener);
	subListeners.forEach (fn);
}

void CControl::setTag (int32_t val)
{
	if (val == tag)
		return;
	// Listeners still read the old tag in this call and the new one in the next.
	tellListeners ([this] (IControlListener* l) { l->controlTagWillChange (this); });
	tag = val;
	tellListeners ([this] (IControlListener* l) { l->controlTagDidChange (this); });
}

void CControl::valueChanged ()
{
	tellListeners ([this] (IControlListener* l) { l->valueChanged (this); });
}

void CControl::beginEdit ()
{
	// Only the outermost begin goes further; a nested one just raises the count.
	if (editing++ > 0)
		return;
	SharedPointer<CControl> keep (this);
	if (auto* frame = getFrame (); frame && frame->getEditor ())
		frame->getEditor ()->beginEdit (tag);
	tellListeners ([this] (IControlListener* l) { l->controlBeginEdit (this); });
}

void CControl::endEdit ()
{
	// An end without a begin is ignored, so the count never falls below zero.
	if (editing == 0 || --editing > 0)
		return;
	SharedPointer<CControl> keep (this);
	// The reverse of beginEdit: the editor hears the begin first and the end last, so the
	// listeners' edit lies inside its own.
	tellListeners ([this] (IControlListener* l) { l->controlEndEdit (this); });
	if (auto* frame = getFrame (); frame && frame->getEditor ())
		frame->getEditor ()->endEdit (tag);
}

bool CControl::checkDefaultValue (CButtonState buttons)
{
	return checkFunc () ? checkFunc () (this, buttons) : defaultValueAsked (buttons);
}

bool CControl::checkDefaultValue (MouseDownEvent& event)
{
	return checkEventFunc () ? checkEventFunc () (this, event) : defaultValueAsked (buttonStateFromEvent (event));
}

void CControl::setCheckDefaultValueFunc (CheckDefaultValueFunc func)
{
	checkFunc () = std::move (func);
}

void CControl::setCheckDefaultValueEventFunc (CheckDefaultValueEventFunc func)
{
	checkEventFunc () = std::move (func);
}

bool CControl::resetToDefaultIfAsked (CButtonState buttons)
{
	if (!checkDefaultValue (buttons))
		return false;
	beginEdit ();
	const float before = value;
	setValue (defaultValue);
	if (value != before)
	{
		valueChanged ();
		invalid ();
	}
	endEdit ();
	return true;
}

bool CControl::offerModifierClick (CButtonState buttons)
{
	// Only the main listener gets the offer, not the registered ones; a plain left press is never
	// offered.
	if (!listener || !(buttons & (kAlt | kShift | kControl | kApple | kRButton)))
		return false;
	return listener->controlModifierClicked (this, buttons) != 0;
}

void CControl::userChangedValueNormalized (float normalized)
{
	// Compared after clamping: asking for 1.2 on a control already at max changes nothing and
	// stays silent.
	const float before = value;
	setValueNormalized (normalized);
	if (value != before)
	{
		valueChanged ();
		invalid ();
	}
}

float CControl::wheelStep (float distance, const CButtonState& buttons) const
{
	// A distance of 1 with wheelInc 0.1 steps by 0.1, or by 0.01 with the zoom modifier.
	float step = distance * wheelInc;
	if (buttons & kZoomModifier)
		step *= 0.1f;
	return (buttons & kMouseWheelInverted) ? -step : step;
}

bool CControl::isDirty () const
{
	return value != oldValue || CView::isDirty ();
}

void CControl::setDirty (bool state)
{
	// Off its loop's thread the call is posted there and comes back here on it.
	const auto* runLoop = getRunLoop ();
	CView::setDirty (state);
	// Clearing takes the current value as the drawn one, so a later change makes the control dirty
	// again.
	if (!state && (!runLoop || runLoop->isLoopThread ()))
		oldValue = value;
}

bool CControl::removed (CView* parent)
{
	if (!CView::removed (parent))
		return false;
	// One endEdit takes off a single level, so nested edits need the loop.
	while (isEditing ())
		endEdit ();
	return true;
}

// Wheel editing --------------------------------------------------------------

CMouseWheelEditingSupport::~CMouseWheelEditingSupport ()
{
	// The timer's callback captures this object and must not fire once it is gone.
	if (timer)
		timer->stop ();
}

void CMouseWheelEditingSupport::finishWheelEditing ()
{
	if (!timer)
		return;
	timer->stop ();
	timer = nullptr;
	// The pointer is cleared before endEdit, whose listeners might come back here. The edit may
	// already be closed, for example by removal of the control.
	if (auto* edited = std::exchange (editedControl, nullptr); edited && edited->isEditing ())
		edited->endEdit ();
}

void CMouseWheelEditingSupport::onMouseWheelEditing (CControl* control)
{
	// A further step on the same control sets the rest time anew and stays within the open edit.
	if (timer && editedControl == control)
	{
		timer->setFireTime (kRestTimeMs);
		return;
	}
	auto* runLoop = control->getRunLoop ();
	// Without a run loop no timer could close the edit, so none is opened.
	if (!runLoop)
		return;
	editedControl = control;
	control->beginEdit ();
	timer = makeOwned<CVSTGUITimer> (
		runLoop,
		[this] (CVSTGUITimer* t) {
			t->stop ();
			auto* edited = std::exchange (editedControl, nullptr);
			timer = nullptr;
			edited->endEdit ();
		},
		kRestTimeMs);
}

} // namespace vgui
