#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/GUI/Views/IVellControlListener.h"

// A view's drop target that asks the view's page: the answer at entry is kept for the moves (or
// asked again at every move when forwardMoves is set), leaving and dropping go to the page.
class DelegatingDropTarget : public vgui::IDropTarget
{
public:
    DelegatingDropTarget(vgui::CView* view, IVellControlListener* listener, bool forwardMoves)
        : view_(view), listener_(listener), forwardMoves_(forwardMoves)
    {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override
    {
        kept_ = listener_ ? listener_->onDragEnter(view_, data) : vgui::DragOperation::None;
        return kept_;
    }
    vgui::DragOperation onDragMove(vgui::DragEventData data) override
    {
        if (forwardMoves_ && listener_)
            kept_ = listener_->onDragMove(view_, data);
        return kept_;
    }
    void onDragLeave(vgui::DragEventData data) override
    {
        if (listener_)
            listener_->onDragLeave(view_, data);
    }
    bool onDrop(vgui::DragEventData data) override { return listener_ && listener_->onDrop(view_, data); }

private:
    vgui::CView* view_;
    IVellControlListener* listener_;
    bool forwardMoves_;
    vgui::DragOperation kept_ = vgui::DragOperation::None;
};
