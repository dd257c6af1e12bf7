/*
 * Validates the stored bytes of a window placement and fits a window rectangle onto one of the
 * given monitors. PlaceOnMonitors first grows the rectangle to the minimum size, then picks a
 * monitor by overlapArea, with distanceTo deciding when nothing overlaps, and finally cuts and
 * shifts the rectangle to fit there.
 */
#include "host/app/lumohost/WindowPlacement.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

long overlapArea(const CRect& a, const CRect& b)
{
    const long width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both extents are tested, as two negative ones would multiply to a positive area.
    return width > 0 && height > 0 ? width * height : 0;
}

// Adds the horizontal and vertical gaps, each 0 where the two overlap on that axis: a rectangle
// starting at 2000 lies 80 right of a monitor ending at 1920.
long distanceTo(const CRect& rect, const CRect& monitor)
{
    const long dx = std::max(
        {0L, static_cast<long>(monitor.left - rect.right), static_cast<long>(rect.left - monitor.right)});
    const long dy = std::max(
        {0L, static_cast<long>(monitor.top - rect.bottom), static_cast<long>(rect.top - monitor.bottom)});
    return dx + dy;
}

}  // namespace

std::optional<WindowPlacementRecord> ReadPlacement(const uint8_t* bytes, std::size_t count)
{
    if (bytes == nullptr || count != sizeof(WindowPlacementRecord))
        return std::nullopt;
    WindowPlacementRecord record;
    // Copied, not cast, because the bytes need not be aligned for the record.
    std::memcpy(&record, bytes, sizeof record);
    if (record.length != static_cast<int32_t>(sizeof record))
        return std::nullopt;
    return record;
}

CRect PlaceOnMonitors(const CRect& stored, const std::vector<CRect>& monitors, CSize minimum)
{
    CRect rect = stored;
    if (rect.Width() < minimum.cx)
        rect.right = rect.left + minimum.cx;
    if (rect.Height() < minimum.cy)
        rect.bottom = rect.top + minimum.cy;
    if (monitors.empty())
        return rect;
    const CRect* best = &monitors.front();
    // Starting at -1 lets the first monitor win even with an overlap of 0; on a tie the earlier
    // monitor stays.
    long bestOverlap = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (const CRect& monitor : monitors) {
        const long overlap = overlapArea(rect, monitor);
        const long distance = distanceTo(rect, monitor);
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = &monitor;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    // Cutting the size first keeps the upper bound of each clamp from falling below the lower one,
    // which std::clamp requires. A monitor smaller than the minimum size therefore wins over the
    // minimum.
    const int width = std::min(rect.Width(), best->Width());
    const int height = std::min(rect.Height(), best->Height());
    // On a monitor from 0 to 1920, a window 800 wide stored at 1500 moves to 1120.
    const int left = std::clamp(static_cast<int>(rect.left), static_cast<int>(best->left),
                                static_cast<int>(best->right) - width);
    const int top = std::clamp(static_cast<int>(rect.top), static_cast<int>(best->top),
                               static_cast<int>(best->bottom) - height);
    return {left, top, left + width, top + height};
}
