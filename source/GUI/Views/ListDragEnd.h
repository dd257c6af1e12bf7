#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/CView.h"

#include <functional>

// Ends a platform drag that a list started for one of its rows: runs the function once when the
// drag has ended. It keeps the list alive until then, as the drag may end after its page removed it.
class ListDragEnd : public vgui::DragCallbackAdapter
{
public:
    ListDragEnd(vgui::CView* list, std::function<void()> ended)
        : list_(vgui::shared(list)), ended_(std::move(ended))
    {}
    void dragEnded(vgui::IDraggingSession*, vgui::CPoint, vgui::DragOperation) override
    {
        if (ended_)
            ended_();
        ended_ = nullptr;
        list_ = nullptr;
    }

private:
    vgui::SharedPointer<vgui::CView> list_;
    std::function<void()> ended_;
};
