#pragma once

#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CColor.h"
#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/dnd/DragAndDrop.h"

namespace vgui {
class CControl;
class CView;
class IControlListener;
}  // namespace vgui

// What an own control asks of the page controller that owns it (the page controller implements
// it; a view built outside every page controller has none).
class IVellControlListener
{
public:
    virtual ~IVellControlListener() = default;

    // The page controller itself, which the control takes as its toolkit control listener.
    virtual vgui::IControlListener* getSubController() = 0;
    // Makes the text shown while the mouse rests on the control and stores it as the control's
    // tooltip (removed when the text is empty).
    virtual bool getHoverText(vgui::CControl* control) = 0;
    virtual bool acceptsModSourceDrag(vgui::CControl* control, vgui::DragEventData data) = 0;
    // A control asks its page to start a drag out of it.
    virtual void beginControlDrag(vgui::CView* view, vgui::CPoint& where,
                                  const vgui::CButtonState& buttons) = 0;
    virtual vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) = 0;
    virtual vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) = 0;
    virtual void onDragLeave(vgui::CView* view, vgui::DragEventData data) = 0;
    virtual bool onDrop(vgui::CView* view, vgui::DragEventData data) = 0;
    // A named colour of the editor's UI description; opaque white for an unknown name.
    virtual vgui::CColor getUIColor(const char* name) = 0;
    // Shows the value tooltip of a control that is being grabbed.
    virtual bool showTooltip(vgui::CControl* control) = 0;
};
