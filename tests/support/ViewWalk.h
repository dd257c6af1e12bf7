// Walking a view tree as a user sees it: every view below a container, and whether one is shown.
#pragma once

#include "sdk/gui/views/CView.h"
#include "sdk/gui/views/CViewContainer.h"

#include <cstdint>
#include <functional>

namespace testsupport {

// Every view below a container, depth first.
inline void forEachView(vgui::CViewContainer& container, const std::function<void(vgui::CView&)>& visit)
{
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        vgui::CView* view = container.getView(i);
        if (!view)
            continue;
        visit(*view);
        if (auto* inner = view->asViewContainer())
            forEachView(*inner, visit);
    }
}

// Attached, and it and every container above it visible.
inline bool shown(const vgui::CView& view)
{
    for (const vgui::CView* v = &view; v; v = v->getParentView())
        if (!v->isVisible())
            return false;
    return view.isAttached();
}

}  // namespace testsupport
