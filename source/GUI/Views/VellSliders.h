#pragma once

#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CSlider.h"
#include "source/GUI/Views/VellControlBase.h"

// The description's vertical slider (filling from the bottom) with the control mixin.
class VellVerticalSlider : public vgui::CVerticalSlider, public VellControlBase
{
public:
    // Built in code, the handle runs over the first 268 pixels; a description's size gives it the
    // view's whole height.
    VellVerticalSlider(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    static constexpr int32_t kHandleRangeEnd = 268;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
};

// The description's vertical scroll bar with the control mixin.
class VellScrollbar : public vgui::CScrollbar, public VellControlBase
{
public:
    VellScrollbar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
};
