/*
 * Decides once, when a drag enters, whether its files are wanted, keeps that answer in accept_ for
 * the moves that follow, and hands the drop event to the page.
 */
#include "source/GUI/Views/FileDropTarget.h"

#include "source/Core/Files/PathText.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>

using namespace vgui;

DragOperation FileDropTarget::onDragEnter(DragEventData data)
{
    paths_.clear();
    accept_ = false;
    if (data.drag) {
        for (uint32_t i = 0; i < data.drag->getCount(); ++i)
            paths_.push_back(getDropFilePath(data.drag, i));
    }
    // The first path alone decides; later items may have any extension. An empty first path
    // refuses the drag even when the extension list is empty.
    if (!paths_.empty() && !paths_.front().empty()) {
        const char* first = paths_.front().c_str();
        accept_ = extensions_.empty() ||
                  std::any_of(extensions_.begin(), extensions_.end(), [first](const std::string& extension) {
                      return hasFileExtension(first, extension.c_str());
                  });
    }
    return onDragMove(data);
}

DragOperation FileDropTarget::onDragMove(DragEventData)
{
    return accept_ ? DragOperation::Copy : DragOperation::None;
}

void FileDropTarget::onDragLeave(DragEventData)
{
    accept_ = false;
}

bool FileDropTarget::onDrop(DragEventData data)
{
    accept_ = false;
    return page_ && page_->onDrop(view_, data);
}
