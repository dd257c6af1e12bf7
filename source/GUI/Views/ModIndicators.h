#pragma once

#include "source/GUI/Views/VellControl.h"

// The modulation by the page's selected source drawn beside a control: the range as a line
// along it (vertical, or horizontal from the right end), red marks where the range is clipped,
// and the live value as a white tick. It takes no mouse input.
class ModLine : public VellControl
{
public:
    ModLine(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool isVertical() const { return vertical_; }
    void setVertical(bool state) { vertical_ = state; }

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;

    void draw(vgui::CDrawContext* context) override;

private:
    bool vertical_ = true;
    int32_t modDisplayMode_ = 0;
    float modAmount_ = 0.f;
    float modOut_ = 0.f;
    bool modBipolar_ = false;
    bool modBypassed_ = false;
};

// A small handle that shows whether the selected source modulates the parameter; a drag on it
// edits the amount (kind 1, 228 pixels over the range, 912 with Shift), Shift+Alt-click toggles
// bipolar (kind 2) and Ctrl+Alt-click bypass (kind 3).
class MiniModArc : public VellControl
{
public:
    MiniModArc(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool getOnlyDrawSelected() const { return onlyDrawSelected_; }
    void setOnlyDrawSelected(bool state) { onlyDrawSelected_ = state; }
    bool isModulationBipolar() const { return modBipolar_; }

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;

private:
    bool moveTo(const vgui::CPoint& where, const vgui::CButtonState& buttons);
    void setCursor(vgui::CCursorType cursor);
    double valuePerPixel(const vgui::CButtonState& buttons) const;

    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    double valuePerPixel_ = 0.;
    vgui::CButtonState dragButtons_;
    int32_t modDisplayMode_ = 0;
    float modAmount_ = 0.f;
    float modOut_ = 0.f;
    bool modBipolar_ = false;
    bool modBypassed_ = false;
    bool onlyDrawSelected_ = false;
};
