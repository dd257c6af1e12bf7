#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/GUI/Views/IVellControlListener.h"

// The drop target of a view whose drags its page handles: every drag event goes to the page
// with the view.
class DelegatingDropTarget : public vgui::IDropTarget
{
public:
    DelegatingDropTarget(IVellControlListener* page, vgui::CView* view) : page_(page), view_(view) {}
    vgui::DragOperation onDragEnter(vgui::DragEventData data) override
    {
        return page_->onDragEnter(view_, data);
    }
    vgui::DragOperation onDragMove(vgui::DragEventData data) override
    {
        return page_->onDragMove(view_, data);
    }
    void onDragLeave(vgui::DragEventData data) override { page_->onDragLeave(view_, data); }
    bool onDrop(vgui::DragEventData data) override { return page_->onDrop(view_, data); }

private:
    IVellControlListener* page_;
    vgui::CView* view_;
};
