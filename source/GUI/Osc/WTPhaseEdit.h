#pragma once

#include "sdk/gui/controls/CControl.h"

#include <cstdint>
#include <vector>

// The start phase of each unison voice: one row per voice, top to bottom, with a marker at the
// voice's phase across one cycle, over dashed dividers (4, or one per voice while Alt is held).
// A drag moves the marker of the row under the pointer; Shift alone snaps to quarters, Alt to
// steps of one voice count. The page fills the rows and keeps the phases.
class WTPhaseEdit : public vgui::CControl
{
public:
    // One cycle in the fixed-point phases.
    static constexpr int64_t kPhaseUnit = int64_t(1) << 43;

    WTPhaseEdit(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag);

    const vgui::CColor& getCenterColor() const { return centerColor; }
    void setCenterColor(const vgui::CColor& colour) { centerColor = colour; }
    const vgui::CColor& getSideColor() const { return sideColor; }
    void setSideColor(const vgui::CColor& colour) { sideColor = colour; }
    const vgui::CColor& getRulerColor() const { return rulerColor; }
    void setRulerColor(const vgui::CColor& colour) { rulerColor = colour; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;

    bool altHeld = false;
    vgui::CColor centerColor{255, 255, 255, 255};
    vgui::CColor sideColor{255, 255, 255, 255};
    vgui::CColor rulerColor{255, 255, 255, 255};
    int32_t voiceCount = 0;
    std::vector<int64_t> startPhases;

private:
    // The phase at x (parent coordinates) by the held modifiers.
    int64_t phaseAt(double x, const vgui::Modifiers& modifiers) const;
};
