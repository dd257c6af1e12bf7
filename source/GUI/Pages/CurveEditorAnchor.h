#pragma once

#include "sdk/gui/base/CPoint.h"

#include <optional>

// Where in its frame the distortion page whose curve-editor button was used last lies (its view's
// top-left corner): the curve editor opens an X-Shaper curve above or below it. One point for the
// whole process, on the user-interface thread; none until a page records one.
void setCurveEditorAnchor(const vgui::CPoint& framePosition);
std::optional<vgui::CPoint> getCurveEditorAnchor();
// The top of the curve editor's panel for an X-Shaper curve: 380 above the anchor when it lies
// at 360 or lower, else 80 below it, never lower than 360; 360 without an anchor.
double curveEditorTopForAnchor(const std::optional<vgui::CPoint>& anchor);
