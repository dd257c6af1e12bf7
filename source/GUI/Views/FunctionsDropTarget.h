#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"

#include <functional>

// A drop target made of functions, each of which may be left empty: without an enter function the
// enter does what a move does; without a move function the answer is None; without a drop function
// a drop is refused.
class FunctionsDropTarget : public vgui::IDropTarget
{
public:
    using OperationFunction = std::function<vgui::DragOperation(vgui::DragEventData data)>;
    using LeaveFunction = std::function<void(vgui::DragEventData data)>;
    using DropFunction = std::function<bool(vgui::DragEventData data)>;

    FunctionsDropTarget(OperationFunction enter, OperationFunction move, LeaveFunction leave,
                        DropFunction drop)
        : enter_(std::move(enter)), move_(std::move(move)), leave_(std::move(leave)), drop_(std::move(drop))
    {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override
    {
        return enter_ ? enter_(data) : onDragMove(data);
    }
    vgui::DragOperation onDragMove(vgui::DragEventData data) override
    {
        return move_ ? move_(data) : vgui::DragOperation::None;
    }
    void onDragLeave(vgui::DragEventData data) override
    {
        if (leave_)
            leave_(data);
    }
    bool onDrop(vgui::DragEventData data) override { return drop_ ? drop_(data) : false; }

private:
    OperationFunction enter_;
    OperationFunction move_;
    LeaveFunction leave_;
    DropFunction drop_;
};
