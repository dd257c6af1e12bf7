/*
 * Remembers one frame position and turns it into the top edge of the curve editor's panel.
 */
#include "source/GUI/Pages/CurveEditorAnchor.h"

#include <algorithm>

namespace {

constexpr double kLowerPlace = 360.;

std::optional<vgui::CPoint>& anchorPoint()
{
    static std::optional<vgui::CPoint> point;
    return point;
}

}  // namespace

void setCurveEditorAnchor(const vgui::CPoint& framePosition)
{
    anchorPoint() = framePosition;
}

std::optional<vgui::CPoint> getCurveEditorAnchor()
{
    return anchorPoint();
}

double curveEditorTopForAnchor(const std::optional<vgui::CPoint>& anchor)
{
    if (!anchor)
        return kLowerPlace;
    const double y = anchor->y;
    // A y of 400 gives 20 and 100 gives 180; 300 would give 380, which the limit cuts to 360.
    return std::min(y >= kLowerPlace ? y - 380. : y + 80., kLowerPlace);
}
