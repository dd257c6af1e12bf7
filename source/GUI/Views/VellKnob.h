#pragma once

#include "sdk/gui/controls/CKnob.h"
#include "source/GUI/Views/VellControlBase.h"

// The editor's rotary control. A drag is always linear: 200 pixels of travel up or to the right
// cover the whole range, 200 × the zoom factor while Shift is held; pressing or letting go of
// Shift during a drag changes the speed from that point on without moving the value.
class VellKnob : public vgui::CKnob, public VellControlBase
{
public:
    VellKnob(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;

private:
    // The range in pixels for these buttons, and the value per pixel over it.
    double rangeFor(const vgui::CButtonState& buttons) const;

    struct Drag
    {
        vgui::CPoint firstPoint;
        vgui::CPoint lastPoint;
        float entryValue = 0.f;
        double coefficient = 0.;
        vgui::CButtonState oldButtons;
    };
    Drag drag_;
};
