#pragma once

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/controls/CSwitch.h"
#include "source/GUI/Views/IControlUsesPlainValues.h"
#include "source/GUI/Views/VellControlBase.h"

// A two-state bitmap button that sets one chosen plain value ("clickValue"); with a toggle value
// a second click sets that instead. The bitmap holds the unselected state above the selected one.
class VellRadioButton : public vgui::COnOffButton, public VellControlBase, public IControlUsesPlainValues
{
public:
    // How near the value must be to the click value to count as selected.
    static constexpr float kTolerance = 0.001f;

    VellRadioButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    float getClickValue() const { return clickValue_; }
    void setClickValue(float value) { clickValue_ = value; }
    // -1 for none.
    float getToggleValue() const { return toggleValue_; }
    void setToggleValue(float value) { toggleValue_ = value; }
    bool isSelected() const;

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    float clickValue_ = -1.f;
    float toggleValue_ = -1.f;
};

// The film-strip switches; a press first asks the page to show the value tooltip.
class VellVerticalSwitch : public vgui::CVerticalSwitch, public VellControlBase
{
public:
    VellVerticalSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};

class VellHorizontalSwitch : public vgui::CHorizontalSwitch, public VellControlBase
{
public:
    VellHorizontalSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
};

// A rocker of three images (-1, 0, 1) that never returns to a default value. A wheel step pushes
// it to -1 (up) or 1 (down) inside one edit that ends when it springs back, 200 ms after the last
// step.
class VellRockerSwitch : public vgui::CRockerSwitch, public VellControlBase
{
public:
    VellRockerSwitch(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~VellRockerSwitch() override;

    bool isVertical() const { return getStyle() & kVertical; }
    void setVertical(bool state) { setStyle(state ? kVertical : kHorizontal); }

    // Clamped to -1 .. 1.
    void setValue(float value) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    bool removed(vgui::CView* parent) override;

private:
    void springBack();

    vgui::SharedPointer<vgui::CVSTGUITimer> returnTimer_;
};
