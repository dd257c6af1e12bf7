#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/base/CRect.h"

namespace vgui {
class CView;
class CViewContainer;
struct Event;
}  // namespace vgui

// Moves a floating editor panel by its title label: a press on the label starts the drag, moves
// shift the panel (its inner part, without the border of `inset`, stays reachable inside its
// parent) and the release, or a cancelled gesture, ends it. The owner feeds it the label's view events.
class FloatingPanelDrag
{
public:
    // The border around the panel proper that takes no clicks.
    double inset = 25.;

    void handleViewEvent(vgui::CView* view, vgui::Event& event, vgui::CViewContainer* panel);
    bool isDragging() const { return dragStart_.x != -1.; }

private:
    vgui::CPoint dragStart_{-1., -1.};
    vgui::CRect startRect_;
};
