#pragma once

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "source/GUI/Views/SteppedValue.h"
#include "source/GUI/Views/VellControlBase.h"

// The base of the custom-drawn controls: a toolkit control with the control mixin, drawn by the
// class that derives from it.
class VellControl : public vgui::CControl, public VellControlBase
{
public:
    VellControl(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void draw(vgui::CDrawContext* context) override = 0;
};

// A push button: the maximum while pressed over it, back to the minimum on release.
class VellKickButton : public vgui::CKickButton, public VellControlBase
{
public:
    VellKickButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag,
                   vgui::CBitmap* background = nullptr);
};

// A toggle whose bitmap holds the off image above the on image; on from half of the range up.
class VellOnOffButton : public vgui::COnOffButton, public VellControlBase
{
public:
    VellOnOffButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void draw(vgui::CDrawContext* context) override;
};

// A value shown as text. It has no toolkit listener and keeps the tag it is given out of the
// toolkit; it lends its wheel-edit timer to the displays built on it.
class VellParamDisplay : public vgui::CParamDisplay,
                         public VellControlBase,
                         protected vgui::CMouseWheelEditingSupport
{
public:
    VellParamDisplay(const vgui::CRect& size, IVellControlListener* listener);

protected:
    // One wheel turn of a value box: the edit stays open until the wheel rests, the value moves as
    // `wheel` says (in positions with steps), and a change is drawn and told; the event is
    // consumed. Nothing for a view that takes no mouse, a delta that is 0 or no number, or a wheel
    // increment of 0.
    void turnWheel(vgui::MouseWheelEvent& event, stepped_value::WheelSteps& wheel, int32_t steps,
                   int32_t positionsPerNotch, const std::vector<bool>& excluded);
    // Whether a wheel turn would be taken at all.
    bool takesWheel(const vgui::MouseWheelEvent& event) const;
};

// A text field whose value stays inside its range; a value that is no number is ignored.
class VellTextEdit : public vgui::CTextEdit, public VellControlBase
{
public:
    VellTextEdit(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void setValue(float value) override;
};

// Draws one of the frames stacked vertically in the control's drawn background into the whole
// view: frame index × the frame height down the bitmap. Nothing without a bitmap.
void drawBackgroundFrame(vgui::CControl& control, vgui::CDrawContext* context, vgui::CCoord offsetY);
