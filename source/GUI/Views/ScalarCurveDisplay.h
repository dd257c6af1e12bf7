#pragma once

#include "source/GUI/Views/VellSwitches.h"

#include <array>
#include <cstdint>

class ScalarCurve;

// The small editor of a velocity or note curve: 2 to 17 points joined by segments, mapping an
// input (along x) to an output (upwards). Points are dragged with the left button (the end points
// only up and down, the inner ones between their neighbours); every move reports a value change
// to the page, which reads the points back. A marker shows the live input.
class ScalarCurveDisplay : public VellRockerSwitch
{
public:
    static constexpr int32_t kMaxPoints = 17;
    static constexpr double kHandleRadius = 2.5;
    // Pixels around a handle that still grab it.
    static constexpr double kGrabMargin = 4.;

    ScalarCurveDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Takes the curve's points (scaled to the view), curvatures and point count.
    void updateHandleRects(const ScalarCurve& curve);

    // Positions in pixels from the view's top-left corner; y counts downwards.
    const vgui::CPoint& point(int32_t index) const { return points_[static_cast<size_t>(index)]; }
    double curvature(int32_t index) const { return curves_[static_cast<size_t>(index)]; }
    // The index of the last point, 1..16.
    int32_t lastPointIndex() const { return lastPoint_; }
    double horizontalScale() const { return getWidth(); }
    double verticalScale() const { return getHeight(); }
    int32_t activeHandle() const { return activeHandle_; }

    // The live input 0..1 (negative: no marker); answers whether it changed.
    bool setInputPosition(double position);
    double inputPosition() const { return inputPosition_; }

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // The wheel edits nothing here.
    void onMouseWheelEvent(vgui::MouseWheelEvent&) override {}

private:
    // The point whose grab area holds a position relative to the view, or -1.
    int32_t hitPoint(const vgui::CPoint& local) const;

    std::array<vgui::CPoint, kMaxPoints> points_{};
    std::array<double, kMaxPoints> curves_{};
    int32_t lastPoint_ = 1;
    int32_t activeHandle_ = -1;
    double inputPosition_ = -1.;
};
