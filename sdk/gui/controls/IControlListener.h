#pragma once

#include "sdk/gui/base/CButtonState.h"

#include <cstdint>

namespace vgui {

class CControl;

// Hears what happens to a control's value and tag.
class IControlListener
{
public:
	virtual ~IControlListener () = default;
	virtual void valueChanged (CControl* control) = 0;
	// Non-zero when the listener handled a press with modifiers (the control then does nothing).
	virtual int32_t controlModifierClicked (CControl* control, CButtonState buttons) { return 0; }
	virtual void controlBeginEdit (CControl* control) {}
	virtual void controlEndEdit (CControl* control) {}
	virtual void controlTagWillChange (CControl* control) {}
	virtual void controlTagDidChange (CControl* control) {}
};

} // namespace vgui
