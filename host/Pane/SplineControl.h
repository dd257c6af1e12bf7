// Curve editors: control points dragged, added, removed and switched between straight and spline
// with the mouse, the rendered curve (or its table when the curve is a function of one axis)
// drawn over an optional grid. The scaled editor keeps its points in logical units independent of
// its size in pixels.
#pragma once

#include "host/Pane/Control.h"
#include "host/curves/SplinePointArray.h"

#include <vector>

namespace Pane {

// Holds the control points in points_ and the curve worked out from them in curve_. The two are
// separate arrays, so a change to points_ leaves curve_ stale until render() runs. Coordinate
// mapping, working size, rendering and the drawing steps are virtual, which lets
// CScaledSplineControl put another unit system under the same mouse and drawing interface.
class CSplineControl : public Control
{
public:
    CSplineControl(Wnd* window, const CRect& rect, int id);

    virtual bool SetPointArray(const CSplinePointArray& points, int redraw);
    virtual bool SetPoints(const CSplinePoint* points, int count, int redraw);
    virtual const CSplinePointArray& GetPointArray() const { return points_; }
    virtual int GetPoints(CSplinePoint* buffer, int capacity) const;
    virtual const CSplinePointArray& GetCurveArray() const { return curve_; }
    virtual int GetCurve(CSplinePoint* buffer, int capacity) const;
    // Goes through the virtual GetWorkingSize, so in this class the logical size is simply the
    // area size.
    virtual CSize GetLogicalSize() const { return GetWorkingSize(); }
    virtual void SetMargins(int horizontal, int vertical);
    // Area units to content coordinates and back.
    virtual CPoint ToScreen(CPoint point) const;
    virtual CPoint ToArea(CPoint point) const;
    virtual CSize GetWorkingSize() const { return areaSize_; }
    // Takes both arrays as arguments instead of using the members, so a caller can render a set of
    // points into an array of its own without touching points_ or curve_.
    virtual void RenderCurve(const CSplinePointArray& points, CSplinePointArray& curve, int redraw);
    virtual void DrawDiagonals(CDC* dc);
    virtual void DrawGrid(CDC* dc);
    virtual void DrawCurve(CDC* dc);
    virtual void DrawPoint(CDC* dc, const CSplinePoint& point, bool selected);

    bool AddPoint(CSplinePoint point, bool render, int redraw);
    bool MovePoint(int index, CSplinePoint point, bool render, int redraw);
    // The first point closer than the hit radius, else -1 (the base HitTest stays the control's).
    int HitTestPoint(CPoint areaPoint) const;
    // 1 bottom left (the default), 2 bottom right, 3 top right, 4 top left.
    void SetOrigin(int number);
    int Selected() const { return selected_; }

    // Settings the hosting code gives.
    void SetFreeAxes(bool xFree, bool yFree) { xFree_ = xFree, yFree_ = yFree; }
    // Like the other one-line setters here, this just stores the value. Nothing is clamped,
    // rendered or invalidated, so a change made after the points are set needs a separate render
    // or repaint to show at once.
    void SetKeepOrder(bool on) { keepOrder_ = on; }
    void SetEditable(bool on) { editable_ = on; }
    void SetNoExtension(bool on) { noExtension_ = on; }
    void SetCurveColor(int color) { curveColor_ = color; }
    void SetGridColor(int color) { gridColor_ = color; }
    void SetMarginColor(COLORREF color) { marginColor_ = color; }
    void SetPointColors(COLORREF straight, COLORREF spline, COLORREF selected);
    void SetSubdivisions(int steps) { subdivisions_ = steps; }
    void SetMaxPoints(int count) { maxPoints_ = count; }
    void SetMinSpacing(int spacing) { minSpacing_ = spacing; }
    void SetNewPointsStraight(bool on) { newPointsStraight_ = on; }
    void SetDiagonals(unsigned flags) { diagonalFlags_ = flags; }
    void SetGrid(unsigned flags, std::vector<int> horizontal, std::vector<int> vertical);
    void SetPointBitmap(Bitmap* bitmap, CSize markerSize);
    const CRect& GetArea() const { return area_; }

    void Draw(CDC* dc, CDC* memDC, const CRect& clip) override;
    void DrawBackground(CDC* dc, CDC* memDC, const CRect& clip) override;
    void SetRect(const CRect& rect, int redraw) override;
    int OnButtonDown(int button, UINT flags, CPoint point) override;
    int OnButtonDblClk(int button, UINT flags, CPoint point) override;
    int OnButtonUp(int button, UINT flags, CPoint point) override;
    int OnMouseMove(int buttons, UINT flags, CPoint point) override;
    // Returns 0 without passing the event to Control, so the base class's wheel handling does not
    // run for a spline.
    int OnMouseWheel(UINT, double, CPoint) override { return 0; }
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool GetToolTipText(CPoint point, std::string& text) override;
    const char* GetTypeName() const override { return "Spline"; }
    std::string GetTypeDescription() const override { return "Spline Control"; }

    static constexpr int kDefaultMaxPoints = 64;

protected:
    CSplinePoint clamp(CSplinePoint point) const;
    void computeArea();
    // The virtual call matters: in a scaled editor the same line reaches the override, which
    // handles the change of units.
    void render(int redraw) { RenderCurve(points_, curve_, redraw); }
    // Adds a point under the pointer and selects it; true when added.
    bool addAndSelect(CPoint areaPoint);
    void drawPolyline(CDC* dc, const CSplinePointArray& line, bool logical);
    // The flag has no effect here, as every point goes through ToScreen. The scaled editor
    // overrides this because its curve can be in either of two units.
    virtual CPoint curveToScreen(CPoint point, bool logical) const { return ToScreen(point); }

    bool xFree_ = true;
    bool yFree_ = true;
    bool keepOrder_ = true;
    bool editable_ = true;
    bool noExtension_ = false;
    CSplinePointArray points_;
    CSplinePointArray curve_;
    // Index into points_, with -1 for no selection, the same value HitTestPoint gives for a miss.
    // Adding or removing points ahead of it changes which point it means.
    int selected_ = -1;
    int hitRadius_ = 3;
    int curveColor_ = 0x00C000;
    // A plain pointer that the implicit destructor does not free, so the bitmap must live as long
    // as this control may draw it.
    Bitmap* pointBitmap_ = nullptr;
    CSize markerSize_{5, 5};
    COLORREF marginColor_ = 0;
    int marginX_ = 0;
    int marginY_ = 0;
    COLORREF straightColor_ = 0xFFFFFF;
    COLORREF splineColor_ = 0xFFFFFF;
    // COLORREF keeps red in the lowest byte, so 0x0080FF is red 255, green 128, blue 0: an orange.
    COLORREF selectedColor_ = 0x0080FF;
    COLORREF markerBackground_ = 0;
    int subdivisions_ = 0;
    int maxPoints_ = kDefaultMaxPoints;
    int minSpacing_ = 5;
    CRect area_;
    CSize areaSize_;
    bool flipX_ = false;
    // Together with flipX_ false this is origin 1, bottom left: x grows to the right as on screen,
    // while y is turned over to grow upwards.
    bool flipY_ = true;
    bool newPointsStraight_ = false;
    int gridColor_ = 0x3F3F3F;
    unsigned diagonalFlags_ = 0;
    std::vector<int> gridHorizontal_;
    std::vector<int> gridVertical_;
    unsigned gridFlags_ = 0;
};

// Works in two units: logical ones bounded by logicalSize_, and area ones bounded by areaSize_.
// The mapping, rendering and curve drawing are overridden together because they must agree on
// which unit a point is in.
class CScaledSplineControl : public CSplineControl
{
public:
    CScaledSplineControl(Wnd* window, const CRect& rect, int id);

    CPoint ScaleToArea(CPoint point) const;
    CPoint ScaleToLogical(CPoint point) const;
    // Stores the size alone; points already held keep their numbers and the curve is not rendered
    // again.
    void SetLogicalSize(CSize size) { logicalSize_ = size; }
    void SetFineCurve(bool on) { fineCurve_ = on; }
    const CSplinePointArray& GetFineCurve() const { return fine_; }

    // With a logical size of 1000 by 1000 and an area of 200 by 100, this gives 1000 by 1000
    // normally and 200 by 100 while inAreaUnits_ is set.
    CSize GetWorkingSize() const override { return inAreaUnits_ ? areaSize_ : logicalSize_; }
    // Overridden as well because the base version returns GetWorkingSize, which would report the
    // area size while inAreaUnits_ is set.
    CSize GetLogicalSize() const override { return logicalSize_; }
    CPoint ToScreen(CPoint point) const override;
    CPoint ToArea(CPoint point) const override;
    void RenderCurve(const CSplinePointArray& points, CSplinePointArray& curve, int redraw) override;
    void DrawCurve(CDC* dc) override;
    const char* GetTypeName() const override { return "ScaledSpline"; }
    std::string GetTypeDescription() const override { return "Scaled Spline Control"; }

protected:
    CPoint curveToScreen(CPoint point, bool logical) const override;

private:
    CSize logicalSize_;
    bool fineCurve_ = false;
    bool pointsLogical_ = true;
    // Changes what GetWorkingSize tells every caller, so it must match the unit of the points
    // being handled at that moment.
    bool inAreaUnits_ = false;
    CSplinePointArray fine_;
};

// Constructing an object is what registers the type word, so one must exist before "spline" can be
// looked up.
class SplineControlTypeReg : public ControlTypeReg
{
public:
    SplineControlTypeReg() { Register("spline", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

// The registered word is "sspline", whereas GetTypeName reports "ScaledSpline"; the two are not
// interchangeable.
class ScaledSplineControlTypeReg : public ControlTypeReg
{
public:
    ScaledSplineControlTypeReg() { Register("sspline", this); }
    Control* Create(Wnd* window, const CRect& rect, int id) const override;
};

}  // namespace Pane
