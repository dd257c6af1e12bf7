#pragma once

#include "sdk/gui/controls/IControlListener.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/views/CView.h"

#include <cstdint>
#include <functional>

namespace vgui {

// The modifier that, clicked with the left button, resets a control to its default value.
inline constexpr int32_t kDefaultValueModifier = kControl;
// The modifier for fine editing (dragging and the wheel).
inline constexpr int32_t kZoomModifier = kShift;

// A view with a value. The value is not clamped to min .. max when set (bounceValue does that),
// so a control may show a value its range does not hold; normalized values are clamped.
// A control is dirty while its value differs from the one it last drew.
class CControl : public CView
{
public:
	// Whether a press asks for the default value; one check for new-style presses and one for
	// classic button states, each replaceable for the whole process (an empty function brings
	// back the built-in one: the left button, double-clicked or with kDefaultValueModifier).
	using CheckDefaultValueEventFunc = std::function<bool (CControl*, MouseDownEvent&)>;
	using CheckDefaultValueFunc = std::function<bool (CControl*, CButtonState)>;

	CControl (const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr);
	CControl (const CControl& other);

	// Value.
	virtual void setValue (float val);
	float getValue () const { return value; }
	virtual void setValueNormalized (float val);
	float getValueNormalized () const;
	virtual void setMin (float val) { vmin = val; }
	float getMin () const { return vmin; }
	virtual void setMax (float val) { vmax = val; }
	float getMax () const { return vmax; }
	float getRange () const { return vmax - vmin; }
	virtual void setDefaultValue (float val) { defaultValue = val; }
	float getDefaultValue () const { return defaultValue; }
	float getOldValue () const { return oldValue; }
	virtual void setOldValue (float val) { oldValue = val; }
	// Clamps the value to min .. max.
	virtual void bounceValue ();
	virtual void setWheelInc (float val) { wheelInc = val; }
	float getWheelInc () const { return wheelInc; }

	// Tag and listeners.
	virtual void setTag (int32_t val);
	int32_t getTag () const { return tag; }
	virtual void setListener (IControlListener* l) { listener = l; }
	IControlListener* getListener () const { return listener; }
	void registerControlListener (IControlListener* l) { subListeners.add (l); }
	void unregisterControlListener (IControlListener* l) { subListeners.remove (l); }
	// Tells the listener and every registered listener.
	virtual void valueChanged ();

	// Edits nest; the first begin and the last end reach the listeners and the frame's editor.
	virtual void beginEdit ();
	virtual void endEdit ();
	bool isEditing () const { return editing > 0; }

	// Default value and modifier clicks.
	bool checkDefaultValue (CButtonState buttons);
	bool checkDefaultValue (MouseDownEvent& event);
	static void setCheckDefaultValueFunc (CheckDefaultValueFunc func);
	static void setCheckDefaultValueEventFunc (CheckDefaultValueEventFunc func);
	// Sets the default value as one edit when the press asks for it; answers whether it did.
	bool resetToDefaultIfAsked (CButtonState buttons);
	// Offers a press with a modifier or the right button to the listener; true when it took it.
	bool offerModifierClick (CButtonState buttons);

	// CView
	bool isDirty () const override;
	void setDirty (bool state = true) override;
	// An edit still open when the control leaves the frame is closed, so begin and end stay paired.
	bool removed (CView* parent) override;
	CView* newCopy () const override { return new CControl (*this); }

protected:
	// A change the user made: sets the normalized value and, when it moved, tells the listeners
	// and repaints.
	void userChangedValueNormalized (float normalized);
	// The normalized step of one wheel notch: finer with the zoom modifier, turned for inverted
	// devices.
	float wheelStep (float distance, const CButtonState& buttons) const;

	float value {0.f};
	float vmin {0.f};
	float vmax {1.f};
	float defaultValue {0.5f};
	float oldValue {1.f};
	float wheelInc {0.1f};

private:
	template <typename Fn>
	void tellListeners (Fn&& fn);

	IControlListener* listener;
	int32_t tag;
	int32_t editing {0};
	DispatchList<IControlListener> subListeners;
};

// Opens an edit on the first wheel step of a control and closes it once the wheel has rested.
class CMouseWheelEditingSupport
{
public:
	static constexpr uint32_t kRestTimeMs = 500;

	~CMouseWheelEditingSupport ();
	// Call for every wheel step that changes the value.
	void onMouseWheelEditing (CControl* control);
	bool isWheelEditing () const { return timer != nullptr; }
	// Closes a wheel edit still open at once (a press starts an edit of its own).
	void finishWheelEditing ();

private:
	SharedPointer<CVSTGUITimer> timer;
	CControl* editedControl {nullptr};
};

} // namespace vgui
