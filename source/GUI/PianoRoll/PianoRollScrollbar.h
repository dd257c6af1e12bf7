// The horizontal scrollbar under the piano roll: its thumb stands for the visible part of the
// clip. Dragging the thumb scrolls, dragging either end zooms, a click beside it pages and the
// wheel scrolls. The value 0..1 is the scroll fraction, which the page applies to the clip.
#pragma once

#include "source/GUI/Views/VellControl.h"

class ControllerClipBase;

class PianoRollScrollbar : public VellControl
{
public:
    enum ScrollbarDragMode : int32_t
    {
        kDragNone = 0,
        kDragThumb = 1,
        kDragLeftEdge = 2,
        kDragRightEdge = 3,
    };
    static constexpr double kMinThumb = 16.0;
    static constexpr double kEdgeGrip = 7.0;

    PianoRollScrollbar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setClip(ControllerClipBase* clip) { clip_ = clip; }
    ControllerClipBase* getClip() const { return clip_; }
    void updateThumbSize();
    double getThumbLength() const { return thumbLength_; }
    vgui::CRect thumbRect() const;
    int32_t getDragMode() const { return dragMode_; }

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

    vgui::CColor backgroundColour;
    vgui::CColor scrollerColour;

private:
    void updateHoverCursor(const vgui::CPoint& where);
    // Stores, reports and redraws a value (clamped) when it or the visible length changed.
    void applyValue(double value, double visibleBefore);

    ControllerClipBase* clip_ = nullptr;
    int32_t dragMode_ = kDragNone;
    vgui::CPoint pressPoint_;
    vgui::CRect pressThumb_;
    double thumbLength_ = 0.0;
};
