/*
 * Edits a curve through draggable points and draws it with grid, diagonals and markers. Mouse and
 * key handlers convert window positions with ToArea and change points_; RenderCurve then rebuilds
 * curve_, notifies and invalidates, and Draw reads the stored results through ToScreen. selected_
 * is an index into points_, so it has to be reset when points are removed. xFree_ and yFree_
 * decide whether points form a free path or an ordered table. The scaled variant keeps points in
 * logical units and can hold a second, finer curve in area units for drawing.
 */
#include "host/Pane/SplineControl.h"

#include "host/curves/Spline.h"
#include "host/ui/KeyCodes.h"

#include <cmath>
#include <cstdio>

namespace Pane {
namespace {

std::string positionText(CPoint p)
{
    // Two ints of up to 11 characters, the slash and the terminator take 24 bytes at most.
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", p.x, p.y);
    return text;
}

bool isSpline(const CSplinePoint& point)
{
    // Zero is a straight point and other values count as spline; AddPoint replaces -1 before
    // storing.
    return point.kind != 0;
}

}  // namespace

CSplineControl::CSplineControl(Wnd* window, const CRect& rect, int id) : Control(window, rect, id)
{
    bgColor_ = 0;
    computeArea();
}

void CSplineControl::computeArea()
{
    area_ = rect_;
    area_.DeflateRect(marginX_, marginY_);
    // Margins wider than the control would give a negative size: a width of 100 with margins of 60
    // counts as 0, not -20.
    areaSize_ = CSize(std::max(0, area_.Width()), std::max(0, area_.Height()));
}

void CSplineControl::SetMargins(int horizontal, int vertical)
{
    marginX_ = horizontal;
    marginY_ = vertical;
    // Only the area is recomputed; the points and the curve keep their coordinates.
    computeArea();
}

void CSplineControl::SetPointColors(COLORREF straight, COLORREF spline, COLORREF selected)
{
    straightColor_ = straight;
    splineColor_ = spline;
    selectedColor_ = selected;
}

void CSplineControl::SetGrid(unsigned flags, std::vector<int> horizontal, std::vector<int> vertical)
{
    gridFlags_ = flags;
    gridHorizontal_ = std::move(horizontal);
    gridVertical_ = std::move(vertical);
}

void CSplineControl::SetPointBitmap(Bitmap* bitmap, CSize markerSize)
{
    // Only the pointer is kept, so the bitmap has to live as long as points are drawn with it.
    pointBitmap_ = bitmap;
    markerSize_ = markerSize;
}

void CSplineControl::SetOrigin(int number)
{
    // The numbers go round the corners: 0 is top left, 1 bottom left, 2 bottom right and 3 top
    // right.
    flipX_ = number == 2 || number == 3;
    flipY_ = number == 1 || number == 2;
}

bool CSplineControl::SetPointArray(const CSplinePointArray& points, int redraw)
{
    return SetPoints(points.data(), static_cast<int>(points.size()), redraw);
}

bool CSplineControl::SetPoints(const CSplinePoint* points, int count, int redraw)
{
    // Cleared before the source is read, so points must not point into points_ itself.
    points_.clear();
    selected_ = -1;
    bool all = true;
    for (int i = 0; i < count; ++i)
        if (!AddPoint(points[i], false, redraw)) {
            all = false;
            break;
        }
    render(redraw);
    return all;
}

int CSplineControl::GetPoints(CSplinePoint* buffer, int capacity) const
{
    for (int i = 0; i < std::min(capacity, static_cast<int>(points_.size())); ++i)
        buffer[i] = points_[static_cast<size_t>(i)];
    // Returns the full number even when the buffer is smaller, so a call with capacity 0 asks for
    // the size needed.
    return static_cast<int>(points_.size());
}

int CSplineControl::GetCurve(CSplinePoint* buffer, int capacity) const
{
    for (int i = 0; i < std::min(capacity, static_cast<int>(curve_.size())); ++i)
        buffer[i] = curve_[static_cast<size_t>(i)];
    return static_cast<int>(curve_.size());
}

CPoint CSplineControl::ToScreen(CPoint p) const
{
    // The extra 1 keeps a flipped position inside the area, whose right edge is exclusive: in an
    // area from 10 to 110, x 0 maps to 109 when flipped and to 10 otherwise. ToArea is the exact
    // inverse.
    return {flipX_ ? area_.right - p.x - 1 : area_.left + p.x,
            flipY_ ? area_.bottom - p.y - 1 : area_.top + p.y};
}

CPoint CSplineControl::ToArea(CPoint p) const
{
    return {flipX_ ? area_.right - p.x - 1 : p.x - area_.left,
            flipY_ ? area_.bottom - p.y - 1 : p.y - area_.top};
}

CSplinePoint CSplineControl::clamp(CSplinePoint p) const
{
    CSize size = GetWorkingSize();
    // The inner max keeps the upper bound from falling below 0 in an empty area, which std::clamp
    // does not allow.
    p.x = std::clamp(p.x, 0, std::max(0, size.cx - 1));
    p.y = std::clamp(p.y, 0, std::max(0, size.cy - 1));
    return p;
}

void CSplineControl::RenderCurve(const CSplinePointArray& points, CSplinePointArray& curve, int redraw)
{
    CSize size = GetWorkingSize();
    // A subdivision count of 0 means half the working width.
    int steps = subdivisions_ != 0 ? subdivisions_ : size.cx / 2;
    curve.clear();
    if (!points.empty())
        CSegmentedSpline(points).Render(curve, size.cx, size.cy, xFree_, yFree_, steps);
    // With exactly one free axis the curve becomes a table along the other one; otherwise its
    // points are only limited to the working size.
    if (xFree_ != yFree_) {
        curve.ToTable(size.cx, size.cy, yFree_, true, noExtension_);
    } else {
        for (CSplinePoint& p : curve)
            p = clamp(p);
    }
    // Listeners are told after curve is finished, so they can read the new values.
    NotifyValue();
    Invalidate(redraw);
}

bool CSplineControl::AddPoint(CSplinePoint p, bool render, int redraw)
{
    if (static_cast<int>(points_.size()) >= maxPoints_)
        return false;
    // Limited before the order is checked, so the spacing test sees the position that is stored.
    p = clamp(p);
    if (p.kind == -1)
        p.kind = newPointsStraight_ ? 0 : 1;
    if (xFree_ && yFree_) {
        points_.push_back(p);
    } else if (xFree_ || yFree_) {
        // Ordered along the axis that is not free to move: x when only y is free.
        auto along = [&](const CSplinePoint& q) { return yFree_ ? q.x : q.y; };
        size_t i = points_.size();
        // Searches from the end for the last point lying more than minSpacing_ before p. With
        // points at 10 and 30 and a spacing of 5, p at 20 stops at index 1.
        while (i > 0 && along(points_[i - 1]) + minSpacing_ >= along(p))
            --i;
        // The point that would follow must be at least the spacing away. With points at 10, 20 and
        // 30 and a spacing of 5, p at 22 stops before 20 and is refused.
        if (i < points_.size() && along(points_[i]) < along(p) + minSpacing_)
            return false;
        points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(i), p);
    }
    // The parameter render hides the member function of that name here, so RenderCurve is called
    // directly.
    if (render)
        RenderCurve(points_, curve_, redraw);
    return true;
}

bool CSplineControl::MovePoint(int index, CSplinePoint p, bool render, int redraw)
{
    if (index < 0 || index >= static_cast<int>(points_.size()))
        return false;
    p = clamp(p);
    CSplinePoint& point = points_[static_cast<size_t>(index)];
    const CSplinePoint* before = index > 0 ? &points_[static_cast<size_t>(index) - 1] : nullptr;
    const CSplinePoint* after =
        index + 1 < static_cast<int>(points_.size()) ? &points_[static_cast<size_t>(index) + 1] : nullptr;
    if (xFree_) {
        point.x = p.x;
        // With keepOrder_ set, the point also slides along the fixed axis, but not past its
        // neighbours. The branch for a free y does the same with x: neighbours at 10 and 30 and a
        // spacing of 5 hold it between 15 and 25. Where the neighbours leave too little room, the
        // limit from the earlier one wins.
        if (keepOrder_ && !yFree_) {
            if (before != nullptr && p.y < before->y + minSpacing_)
                p.y = before->y + minSpacing_;
            else if (after != nullptr && p.y > after->y - minSpacing_)
                p.y = after->y - minSpacing_;
            point.y = p.y;
        }
    }
    if (yFree_) {
        point.y = p.y;
        if (keepOrder_ && !xFree_) {
            if (before != nullptr && p.x < before->x + minSpacing_)
                p.x = before->x + minSpacing_;
            else if (after != nullptr && p.x > after->x - minSpacing_)
                p.x = after->x - minSpacing_;
            point.x = p.x;
        }
    }
    if (render)
        RenderCurve(points_, curve_, redraw);
    // The kind of the point is left alone; only its position is taken from p.
    return true;
}

int CSplineControl::HitTestPoint(CPoint p) const
{
    for (size_t i = 0; i < points_.size(); ++i) {
        double dx = points_[i].x - p.x;
        double dy = points_[i].y - p.y;
        // The distance is cut to a whole number first: with a radius of 4, a distance of 3.9 hits
        // and 4.0 misses. The first point in range wins, even if a later one is nearer.
        if (static_cast<int>(std::sqrt(dx * dx + dy * dy)) < hitRadius_)
            return static_cast<int>(i);
    }
    return -1;
}

bool CSplineControl::addAndSelect(CPoint areaPoint)
{
    if (!AddPoint({areaPoint.x, areaPoint.y, -1}, true, kRedraw))
        return false;
    // AddPoint does not tell where it inserted, so the index is looked up by position.
    selected_ = HitTestPoint(areaPoint);
    SetModified(true, kRedraw);
    return true;
}

int CSplineControl::OnButtonDown(int button, UINT flags, CPoint point)
{
    if (!editable_)
        return 0;
    if (button == kRightButton) {
        // The right button acts during a left drag: it switches the held point between straight
        // and spline.
        if (!hasCapture_ || selected_ < 0)
            return 0;
        CSplinePoint& p = points_[static_cast<size_t>(selected_)];
        p.kind = isSpline(p) ? 0 : 1;
        render(kRedrawErase);
        SetModified(true, kRedraw);
        return 1;
    }
    if (button != kLeftButton || hasCapture_)
        return 0;
    // Capture keeps the moves coming when the pointer leaves the control, and hasCapture_ marks
    // the drag for the other handlers.
    SetCapture();
    SetFocus();
    CPoint p = ToArea(point);
    selected_ = HitTestPoint(p);
    if (selected_ >= 0)
        Invalidate(kRedrawErase);
    else if (flags & MK_SHIFT)
        addAndSelect(p);
    return 1;
}

int CSplineControl::OnButtonDblClk(int button, UINT, CPoint point)
{
    if (!editable_ || hasCapture_)
        return 0;
    SetCapture();
    SetFocus();
    CPoint p = ToArea(point);
    selected_ = HitTestPoint(p);
    // A left double click adds a point without Shift, or picks up the one it hits; a right one
    // deletes the point it hits. Capture is held until OnButtonUp in each case.
    if (button == kLeftButton) {
        if (selected_ < 0)
            addAndSelect(p);
        else
            Invalidate(kRedrawErase);
    } else if (button == kRightButton && selected_ >= 0) {
        points_.erase(points_.begin() + selected_);
        // Reset before rendering, as the index now names another point or none.
        selected_ = -1;
        render(kRedrawErase);
        SetModified(true, kRedraw);
    }
    return 1;
}

int CSplineControl::OnButtonUp(int button, UINT, CPoint)
{
    if (!editable_ || !hasCapture_)
        return 0;
    if (button == kLeftButton) {
        if (selected_ >= 0) {
            Invalidate(kRedrawErase);
            selected_ = -1;
        }
        KillFocus();
        // Releasing the left button ends the drag and the selection with it.
        ReleaseCapture();
    } else if (button == kRightButton && selected_ < 0) {
        KillFocus();
        ReleaseCapture();
    }
    return 1;
}

int CSplineControl::OnMouseMove(int, UINT, CPoint point)
{
    if (!editable_ || !hasCapture_ || selected_ < 0)
        return 0;
    SetModified(true, kRedraw);
    CPoint p = ToArea(point);
    MovePoint(selected_, {p.x, p.y, points_[static_cast<size_t>(selected_)].kind}, true, kRedraw);
    return 1;
}

int CSplineControl::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // OnButtonUp clears the selection, so Delete acts on the point being held. Afterwards the
    // capture stays, but moves do nothing without a selection.
    if (editable_ && key == VK_DELETE && selected_ >= 0 && selected_ < static_cast<int>(points_.size())) {
        points_.erase(points_.begin() + selected_);
        selected_ = -1;
        render(kRedrawErase);
    }
    Control::OnKeyDown(key, repeat, flags);
    return 0;
}

bool CSplineControl::GetToolTipText(CPoint point, std::string& text)
{
    // Inside the area the tip shows the position in point coordinates; the margins get the base
    // class's tip.
    if (area_.PtInRect(point)) {
        text = positionText(ToArea(point));
        return true;
    }
    return Control::GetToolTipText(point, text);
}

void CSplineControl::SetRect(const CRect& rect, int redraw)
{
    // Read before the base call and computeArea change the size, since the points are scaled by
    // the ratio of the two.
    CSize old = GetWorkingSize();
    Control::SetRect(rect, redraw);
    computeArea();
    CSize now = GetWorkingSize();
    if (now != old) {
        // A former size of zero gives no ratio and would divide by zero. Otherwise x 50 in a width
        // of 100 becomes 100 in a width of 200. A mere move of the control skips all this, because
        // points are relative to the area.
        if (old.cx > 0 && old.cy > 0)
            for (CSplinePoint& p : points_) {
                p.x = now.cx * p.x / old.cx;
                p.y = now.cy * p.y / old.cy;
            }
        render(redraw);
    }
}

void CSplineControl::DrawBackground(CDC* dc, CDC* memDC, const CRect& clip)
{
    Control::DrawBackground(dc, memDC, clip);
    // The base class has painted the whole rectangle, so the strips are needed only for a margin
    // colour of its own, and they are left out over a bitmap.
    if (bitmap_ != nullptr || static_cast<int>(marginColor_) == bgColor_)
        return;
    if (marginX_ != 0) {
        dc->FillSolidRect(rect_.left, rect_.top, area_.left - rect_.left, rect_.Height(), marginColor_);
        dc->FillSolidRect(area_.right, rect_.top, rect_.right - area_.right, rect_.Height(), marginColor_);
    }
    if (marginY_ != 0) {
        dc->FillSolidRect(rect_.left, rect_.top, rect_.Width(), area_.top - rect_.top, marginColor_);
        dc->FillSolidRect(rect_.left, area_.bottom, rect_.Width(), rect_.bottom - area_.bottom, marginColor_);
    }
}

void CSplineControl::Draw(CDC* dc, CDC*, const CRect&)
{
    // Later layers cover earlier ones, so the points come last and stay visible on the curve.
    DrawDiagonals(dc);
    DrawGrid(dc);
    DrawCurve(dc);
    for (size_t i = 0; i < points_.size(); ++i)
        DrawPoint(dc, points_[i], static_cast<int>(i) == selected_);
}

void CSplineControl::DrawDiagonals(CDC* dc)
{
    // Bit 4 only selects a dotted pen, so on its own it draws nothing.
    if ((diagonalFlags_ & ~4u) == 0)
        return;
    COLORREF color = gridColor_ == -1 ? GetSysColor(COLOR_3DDKSHADOW) : static_cast<COLORREF>(gridColor_);
    CPen pen((diagonalFlags_ & 4) ? PS_DOT : PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    if (diagonalFlags_ & 1) {
        dc->MoveTo(area_.left, area_.top);
        dc->LineTo(area_.right, area_.bottom - 1);
    }
    if (diagonalFlags_ & 2) {
        dc->MoveTo(area_.left, area_.bottom - 1);
        dc->LineTo(area_.right, area_.top);
    }
    // The old pen goes back before the local one is destroyed, so the context never refers to a
    // dead pen.
    dc->SelectObject(old);
}

void CSplineControl::DrawGrid(CDC* dc)
{
    if ((gridFlags_ & 3u) == 0)
        return;
    COLORREF color = gridColor_ == -1 ? GetSysColor(COLOR_3DDKSHADOW) : static_cast<COLORREF>(gridColor_);
    CPen pen((gridFlags_ & 4) ? PS_DOT : PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    if (gridFlags_ & 1)
        for (int y : gridHorizontal_) {
            // ToScreen places the line with the same flip and scale as the points; its length is
            // the full area either way.
            CPoint p = ToScreen(CPoint(0, y));
            dc->MoveTo(area_.left, p.y);
            dc->LineTo(area_.right, p.y);
        }
    if (gridFlags_ & 2)
        for (int x : gridVertical_) {
            CPoint p = ToScreen(CPoint(x, 0));
            dc->MoveTo(p.x, area_.top);
            dc->LineTo(p.x, area_.bottom);
        }
    dc->SelectObject(old);
}

void CSplineControl::drawPolyline(CDC* dc, const CSplinePointArray& line, bool logical)
{
    if (line.empty())
        return;
    COLORREF color = curveColor_ == -1 ? GetSysColor(COLOR_WINDOWTEXT) : static_cast<COLORREF>(curveColor_);
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    size_t first = 0;
    size_t last = line.size() - 1;
    const bool table = noExtension_ && xFree_ != yFree_;
    // A table drawn without extension leaves out its leading and trailing zero entries.
    auto valueOf = [&](const CSplinePoint& p) { return yFree_ ? p.y : p.x; };
    if (table) {
        // The values 0, 0, 5, 7, 0 leave entries 2 and 3. The line then rises from zero at entry 2
        // and drops to zero at entry 3, so the ends look closed.
        while (first <= last && valueOf(line[first]) == 0)
            ++first;
        while (last > first && valueOf(line[last]) == 0)
            --last;
        // A table of zeros alone has nothing to draw; the pen is put back on this way out too.
        if (first > last) {
            dc->SelectObject(old);
            return;
        }
    }
    auto screen = [&](const CSplinePoint& p) { return curveToScreen(CPoint(p.x, p.y), logical); };
    // Works on a copy, so the stored table keeps its value.
    auto zeroed = [&](CSplinePoint p) {
        (yFree_ ? p.y : p.x) = 0;
        return screen(p);
    };
    CPoint start = table ? zeroed(line[first]) : screen(line[first]);
    dc->MoveTo(start.x, start.y);
    for (size_t i = first; i <= last; ++i) {
        CPoint p = screen(line[i]);
        dc->LineTo(p.x, p.y);
    }
    if (table) {
        CPoint end = zeroed(line[last]);
        dc->LineTo(end.x, end.y);
    }
    dc->SelectObject(old);
}

void CSplineControl::DrawCurve(CDC* dc)
{
    drawPolyline(dc, curve_, true);
}

void CSplineControl::DrawPoint(CDC* dc, const CSplinePoint& point, bool selected)
{
    CPoint p = ToScreen(CPoint(point.x, point.y));
    const COLORREF kindColor = isSpline(point) ? splineColor_ : straightColor_;
    if (pointBitmap_ != nullptr) {
        int frames = GetFrameCount(pointBitmap_);
        // The last frame is for the selected point. Frames 0 and 1 separate straight from spline
        // only when there are at least three; with fewer, unselected points share frame 0.
        int frame = selected ? frames - 1 : (frames >= 3 ? (isSpline(point) ? 1 : 0) : 0);
        CRect marker(p.x - markerSize_.cx / 2, p.y - markerSize_.cy / 2, 0, 0);
        marker.right = marker.left + markerSize_.cx;
        marker.bottom = marker.top + markerSize_.cy;
        DrawBitmap(dc, nullptr, pointBitmap_, marker, GetFrameOrigin(pointBitmap_, frame));
    } else {
        // Five pixels square around the point; the border stays and the inner three by three
        // pixels show the colour.
        CRect marker(p.x - 2, p.y - 2, p.x + 3, p.y + 3);
        COLORREF oldBack = dc->SetBkColor(markerBackground_);
        dc->Rectangle(&marker);
        dc->SetBkColor(oldBack);
        marker.DeflateRect(1, 1);
        dc->FillSolidRect(&marker, selected ? selectedColor_ : kindColor);
    }
    if (!selected)
        return;
    std::string text = positionText(CPoint(point.x, point.y));
    CSize size = dc->GetTextExtent(text);
    // The label sits to the upper left and changes side where it would leave the area: at x 20
    // with a text 30 wide and the area starting at 0, it would start at -13 and goes to 25
    // instead.
    int x = p.x - 3 - size.cx;
    if (x < area_.left)
        x = p.x + 5;
    int y = p.y - 3 - size.cy;
    if (y < area_.top)
        y = p.y + 5;
    COLORREF oldText = dc->SetTextColor(kindColor);
    dc->TextOut(x, y, text);
    dc->SetTextColor(oldText);
}

CScaledSplineControl::CScaledSplineControl(Wnd* window, const CRect& rect, int id)
    : CSplineControl(window, rect, id)
{
    // Starts with a scale of 1; the base constructor has already computed areaSize_.
    logicalSize_ = areaSize_;
}

CPoint CScaledSplineControl::ScaleToArea(CPoint p) const
{
    float sx =
        logicalSize_.cx > 0 ? static_cast<float>(areaSize_.cx) / static_cast<float>(logicalSize_.cx) : 1.0f;
    float sy =
        logicalSize_.cy > 0 ? static_cast<float>(areaSize_.cy) / static_cast<float>(logicalSize_.cy) : 1.0f;
    // Half a scaled unit is added to aim at the middle of the cell: at a scale of 2, logical 10
    // becomes 21, and ScaleToLogical brings 21 back to 10. An empty logical size counts as a scale
    // of 1.
    return {static_cast<int>(static_cast<float>(p.x) * sx + sx / 2),
            static_cast<int>(static_cast<float>(p.y) * sy + sy / 2)};
}

CPoint CScaledSplineControl::ScaleToLogical(CPoint p) const
{
    float sx =
        logicalSize_.cx > 0 ? static_cast<float>(areaSize_.cx) / static_cast<float>(logicalSize_.cx) : 1.0f;
    float sy =
        logicalSize_.cy > 0 ? static_cast<float>(areaSize_.cy) / static_cast<float>(logicalSize_.cy) : 1.0f;
    // An empty area has a scale of 0, which cannot be divided by; the origin is returned instead.
    if (sx <= 0 || sy <= 0)
        return {};
    return {static_cast<int>(static_cast<float>(p.x) / sx), static_cast<int>(static_cast<float>(p.y) / sy)};
}

CPoint CScaledSplineControl::ToScreen(CPoint p) const
{
    return CSplineControl::ToScreen(pointsLogical_ ? ScaleToArea(p) : p);
}

CPoint CScaledSplineControl::ToArea(CPoint p) const
{
    return ScaleToLogical(CSplineControl::ToArea(p));
}

CPoint CScaledSplineControl::curveToScreen(CPoint p, bool logical) const
{
    // Area units are already final, so the base version is called to avoid scaling them twice.
    return logical ? ToScreen(p) : CSplineControl::ToScreen(p);
}

void CScaledSplineControl::RenderCurve(const CSplinePointArray& points, CSplinePointArray& curve, int redraw)
{
    if (areaSize_ != logicalSize_ && fineCurve_) {
        CSplinePointArray scaled = points;
        for (CSplinePoint& p : scaled) {
            CPoint q = ScaleToArea(CPoint(p.x, p.y));
            p.x = q.x;
            p.y = q.y;
        }
        // Set for this one call, which works on area coordinates, and cleared before the logical
        // curve is rendered below.
        inAreaUnits_ = true;
        CSplineControl::RenderCurve(scaled, fine_, kMarkOnly);
        inAreaUnits_ = false;
    } else {
        // An old fine curve must not stay behind, because DrawCurve prefers it whenever it is not
        // empty.
        fine_.clear();
    }
    // The logical curve is computed in either case; the qualified call runs the base version
    // instead of recursing.
    CSplineControl::RenderCurve(points, curve, redraw);
}

void CScaledSplineControl::DrawCurve(CDC* dc)
{
    if (!fine_.empty())
        drawPolyline(dc, fine_, false);
    else
        drawPolyline(dc, curve_, true);
}

Control* SplineControlTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new CSplineControl(window, rect, id);
}

Control* ScaledSplineControlTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new CScaledSplineControl(window, rect, id);
}

}  // namespace Pane
