#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"

#include <string>
#include <vector>

class IVellControlListener;

namespace vgui {
class CView;
}

// The drop target of a view whose file drops its page handles: a drag is taken when its first
// item is a file path with one of the listed extensions (any extension when the list is empty),
// and the drop goes to the page with the view as its target.
class FileDropTarget : public vgui::IDropTarget
{
public:
    FileDropTarget(vgui::CView* view, IVellControlListener* page, std::vector<std::string> extensions = {})
        : view_(view), page_(page), extensions_(std::move(extensions))
    {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::DragEventData data) override;
    void onDragLeave(vgui::DragEventData data) override;
    bool onDrop(vgui::DragEventData data) override;

    bool accepts() const { return accept_; }
    // The paths of the drag that entered last.
    const std::vector<std::string>& draggedPaths() const { return paths_; }

private:
    vgui::CView* view_;
    IVellControlListener* page_;
    std::vector<std::string> extensions_;
    std::vector<std::string> paths_;
    bool accept_ = false;
};
