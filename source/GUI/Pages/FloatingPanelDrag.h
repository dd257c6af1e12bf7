// Moves a floating editor panel (a view container over the pages) by dragging its title label.
// The owner registers itself as the label's view-event listener and hands every event here with
// its panel; the panel keeps at least 50 pixels of its inner area inside the frame at either side
// and its title row between the frame's top and 30 pixels above its bottom.
#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/base/CRect.h"

namespace vgui {
class CView;
class CViewContainer;
struct Event;
}  // namespace vgui

struct FloatingPanelDrag
{
    // The panel's outer border that is not part of the panel proper.
    double inset = 25.;
    // The pointer in frame coordinates when the drag began; x = -1 while idle.
    vgui::CPoint dragStart{-1., -1.};
    // The panel's view size when the drag began.
    vgui::CRect startRect;

    bool dragging() const { return dragStart.x != -1.; }
    // Mouse down on the label starts a drag, moves place the panel, mouse up ends it; the event is
    // consumed when handled. Nothing happens without a panel or while it has no parent.
    void handleViewEvent(vgui::CView* view, vgui::Event& event, vgui::CViewContainer* panel);
};
