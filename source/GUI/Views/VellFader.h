#pragma once

#include "sdk/gui/controls/CSlider.h"
#include "source/GUI/Views/VellControlBase.h"

// The editor's bitmap fader. Besides its own drag and wheel it edits, from the fader itself, the
// modulation of its parameter by the page's selected source: Alt (drag or wheel) the amount
// (kind 1), Shift+Alt-click the bipolar switch (kind 2), Ctrl+Alt-click the bypass (kind 3). While
// it edits one of these its value holds that setting, and its own value comes back when the edit
// ends.
class VellFader : public vgui::CSlider, public VellControlBase
{
public:
    // Pixels of drag over the whole range, and with Shift.
    static constexpr double kDragSpan = 228.;
    static constexpr double kFineDragSpan = 912.;

    VellFader(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;
    int32_t getModulationState() const { return modDisplayMode_; }
    bool isModulationBipolar() const { return modBipolar_; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    void endEdit() override;

private:
    void startAmountEdit();
    void stopAmountEdit();
    double valuePerPixel(const vgui::CButtonState& buttons) const;

    int32_t modDisplayMode_ = 0;
    float modAmount_ = 0.f;
    float modOut_ = 0.f;
    bool modBipolar_ = false;
    bool modBypassed_ = false;
    float savedValue_ = 0.f;
    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    double valuePerPixel_ = 0.;
    vgui::CButtonState dragButtons_;
};
