#pragma once

namespace vgui {
class CView;
}

// Takes a view out of its parent container: at once outside event handling, else once the
// event being handled is done with it (the view and its parent are kept alive until then).
void removeFromParentAfterEvent(vgui::CView* view);
