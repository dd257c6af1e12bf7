#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/base/CColor.h"
#include "source/GUI/Views/VellSwitches.h"

#include <array>
#include <cstdint>
#include <vector>

class ScalarCurve;

// The small editor of a velocity or note curve: 2 to 17 points joined by curved segments, mapping
// an input (along x) to an output (upwards). Points are dragged (the end points only up and down,
// the inner ones between their neighbours), added with a double click and removed with a right
// click; the handle in the middle of each segment bends it. Every edit reports a value change to
// the page, which reads the points back. A marker shows the live input and its output.
class ScalarCurveDisplay : public VellRockerSwitch
{
public:
    static constexpr int32_t kMaxPoints = 17;
    static constexpr int32_t kMaxSegments = kMaxPoints - 1;
    static constexpr int32_t kTableSize = 128;
    // Handle numbers: points 0..16, then the curve handle of segment i as kFirstCurveHandle + i.
    static constexpr int32_t kFirstCurveHandle = kMaxPoints;
    static constexpr double kHandleRadius = 2.5;
    static constexpr double kHaloRadius = 5.5;
    // Pixels around a handle that still grab it.
    static constexpr double kGrabMargin = 4.;
    // The cached image is drawn at this scale.
    static constexpr double kImageScale = 2.;

    ScalarCurveDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Takes the curve's points (scaled to the view), curves and last point index; a count outside
    // 1..16 is clamped, coordinates that are not numbers read as 0 and all are kept in the view.
    void loadCurve(const ScalarCurve& curve);

    // Positions in pixels from the view's top-left corner; y counts downwards.
    const vgui::CPoint& point(int32_t index) const { return points_[static_cast<size_t>(index)]; }
    const vgui::CRect& pointRect(int32_t index) const { return pointRects_[static_cast<size_t>(index)]; }
    double curvature(int32_t index) const { return curves_[static_cast<size_t>(index)]; }
    // The midpoint handle of a segment; (-1, -1, -1, -1) when the segment has no room.
    const vgui::CRect& curveRect(int32_t segment) const { return curveRects_[static_cast<size_t>(segment)]; }
    // The output 0..1 at 128 input steps, as drawn.
    const std::array<double, kTableSize>& curveTable() const { return curveTable_; }
    // The index of the last point, 1..16.
    int32_t lastPointIndex() const { return segmentCount_; }
    double horizontalScale() const { return getWidth(); }
    double verticalScale() const { return getHeight(); }
    int32_t activeHandle() const { return activeHandle_; }
    int32_t hoverHandle() const { return hoverHandle_; }
    bool isImageDirty() const { return imageDirty_; }

    // The live input 0..1 (negative: no marker); answers whether it changed.
    bool setInputPosition(double position);
    double inputPosition() const { return inputPosition_; }

    // Restarts the generator of the grey halo around a hovered curve handle.
    void seedHalo(uint32_t seed);

    // Draws background, curve and handles in the view's own coordinates (what the cached image
    // holds).
    void drawGraph(vgui::CDrawContext* context);
    // Draws the live input marker in the view's own coordinates.
    void drawInputMarker(vgui::CDrawContext* context);

    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // The wheel edits nothing here.
    void onMouseWheelEvent(vgui::MouseWheelEvent&) override {}

private:
    vgui::CColor skinColour(const char* name) const;
    vgui::CRect handleRectAt(const vgui::CPoint& p) const;
    void updatePointRect(int32_t index);
    // Re-renders the curve table and places the curve handles.
    void renderTable();
    // The last point, else the last curve handle, whose grab area holds a position; -1 none.
    int32_t hitPoint(const vgui::CPoint& local) const;
    int32_t hitCurveHandle(const vgui::CPoint& local) const;
    void insertPoint(const vgui::CPoint& local);
    // Deletes an inner point, or straightens a right-clicked segment.
    void deleteOrStraighten(int32_t handle, bool rightClick);
    void dragPoint(const vgui::CPoint& local, bool snapToQuarters);
    void dragCurve(const vgui::CPoint& local, bool bendAll);
    void updateHover(const vgui::CPoint& local);
    void updateCursor();
    void buildPolyline();
    void markChanged();

    std::array<vgui::CPoint, kMaxPoints> points_{};
    std::array<vgui::CRect, kMaxPoints> pointRects_{};
    std::array<double, kMaxPoints> curves_{};
    std::array<vgui::CRect, kMaxSegments> curveRects_{};
    std::array<double, kTableSize> curveTable_{};
    int32_t segmentCount_ = 1;
    int32_t activeHandle_ = -1;
    int32_t hoverHandle_ = -1;
    double inputPosition_ = -1.;
    double dragStartY_ = 0.;
    double dragStartCurve_ = 0.5;
    vgui::CPoint downPosition_;
    float valueAtPress_ = 0.f;
    bool imageDirty_ = true;
    // The cursor a drag set, put back to the default once the drag ends.
    bool cursorSet_ = false;
    uint32_t haloState_ = 1;
    vgui::CRect bounds_;
    std::vector<vgui::CPoint> polyline_;
    vgui::SharedPointer<vgui::CBitmap> image_;
};
