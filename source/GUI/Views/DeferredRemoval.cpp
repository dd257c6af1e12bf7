/*
 * Removes a view from its parent, waiting for the end of the current event if the frame is
 * handling one.
 */
#include "source/GUI/Views/DeferredRemoval.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CViewContainer.h"

using namespace vgui;

void removeFromParentAfterEvent(CView* view)
{
    auto* parent = view && view->getParentView() ? view->getParentView()->asViewContainer() : nullptr;
    if (!parent)
        return;
    CFrame* frame = view->getFrame();
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing([keep = shared(view), keepParent = shared(parent)] {
            // The view may have been removed or moved to another parent in the meantime, so the
            // parent is checked again.
            if (keep->getParentView() == keepParent.get())
                keepParent->removeView(keep.get(), true);
        });
    else
        parent->removeView(view, true);
}
