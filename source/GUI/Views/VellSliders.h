#pragma once

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CSlider.h"
#include "source/GUI/Views/VellControlBase.h"

// The description's vertical slider (filling from the bottom) with the control mixin.
class VellVerticalSlider : public vgui::CVerticalSlider, public VellControlBase
{
public:
    VellVerticalSlider(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
};

// The description's vertical scroll bar with the control mixin.
class VellScrollbar : public vgui::CScrollbar, public VellControlBase
{
public:
    VellScrollbar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
};
