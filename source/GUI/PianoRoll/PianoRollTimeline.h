// The bar ruler above the note grid: ticks and bar.beat.sixteenth labels that follow the zoom,
// a drag that zooms (vertically) and pans (horizontally) once it has moved more than 4 pixels.
#pragma once

#include "source/GUI/PianoRoll/TimelineControlBase.h"

#include <string>

class PianoRollTimeline : public TimelineControlBase
{
public:
    static constexpr double kDragThreshold = 4.0;

    PianoRollTimeline(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The beats between two ticks for a visible length.
    static double tickSpacing(double visibleLength);
    // The label of tick `index` at that spacing; empty for a tick without one.
    static std::string tickLabel(int64_t index, double spacing);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;

    bool isZoomStarted() const { return zoomStarted_; }
    bool isPanStarted() const { return panStarted_; }
    vgui::CColor textColour;

private:
    bool zoomStarted_ = false;
    bool panStarted_ = false;
};
