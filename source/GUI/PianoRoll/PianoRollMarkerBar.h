// The strip above the piano roll that shows and edits the clip's region: start and end flags,
// the offset marker, the engine's modulated offset when it differs, and the time selection. A
// marker drag reports every move to the page, which turns it into region changes; a Shift-drag
// selects a time range across the notes or lanes below.
#pragma once

#include "source/GUI/PianoRoll/TimelineControlBase.h"

class PianoRollMarkerBar : public TimelineControlBase
{
public:
    enum MarkerDragMode : int32_t
    {
        kDragNone = 0,
        kDragTimeSelection = 1,
        kDragRegionStart = 2,
        kDragRegionEnd = 3,
        kDragRegionEndExtending = 4,
        kDragRegionOffset = 5,
    };
    static constexpr double kFlagWidth = 8.0;
    static constexpr double kOffsetHalfWidth = 4.0;

    PianoRollMarkerBar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void updateBarOffset() override;
    // The start, end, offset and modulated-offset rectangles from the clip's region; redraws.
    void updateMarkerRects();
    // Tells the page the drag position again (after the page moved the auto-scroll) and redraws.
    void reportDrag();

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;

    int32_t markerDragMode = kDragNone;
    // Beats from the region start; -1 until the engine reports one.
    double modulatedOffset = -1.0;
    double markerDragBeats = 0.0;
    int32_t outsideTicks = -1;
    double autoScrollBeats = 0.0;
    vgui::CRect startRect;
    vgui::CRect endRect;
    vgui::CRect offsetRect;
    vgui::CRect modulatedRect;

    vgui::CColor markerColour;
    vgui::CColor markerHighlightColour;
    vgui::CColor markerModulatedColour;
    vgui::CColor selectionBorderColour;
    vgui::CColor selectionFillColour;

private:
    void rescaleDragStart(double x);
    void dragMarker(const vgui::CPoint& where);
    void dragTimeSelection(const vgui::CPoint& where);
    bool markersLocked() const;
    bool onMarker(const vgui::CPoint& where) const;
    void drawMarker(vgui::CDrawContext* context, const vgui::CRect& rect, int32_t shape,
                    const vgui::CColor& colour);
    void finishDrag();
};
