#pragma once

#include "sdk/gui/base/CButtonState.h"
#include "source/GUI/Views/VellKnob.h"

#include <functional>
#include <memory>

class LFODisplay;
struct LFOCurveData;

// A small knob for a curvature (0.5 straight) that draws the curve it sets instead of a pointer.
// It is dragged vertically through a space with a catch zone around the middle, so that a drag
// across the straight curve holds it for a fifth of the travel.
class MiniCurve : public VellKnob
{
public:
    static constexpr double kPixelRange = 200.;
    static constexpr float kWheelIncrement = 1.f / 128.f;

    MiniCurve(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The drag space and back: [0, 0.4] and [0.6, 1] map to the two halves of the value, the
    // middle holds 0.5.
    static double toDragSpace(double value);
    static double fromDragSpace(double u);
    // The curve drawn for a value in a view of that size at that drawing scale: the points from the
    // bottom left to the top right (view coordinates), before the closing edges.
    static std::vector<vgui::CPoint> curvePoints(double value, double width, double height, double scale);

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    float getDragStart() const { return dragStart_; }
    double getValuePerPixel() const { return valuePerPixel_; }

protected:
    // Only the left button among the five.
    static bool isLeftOnly(const vgui::CButtonState& buttons);

private:
    void computeRange(const vgui::CButtonState& buttons);

    vgui::CPoint downPoint_;
    vgui::CPoint lastPoint_;
    float dragStart_ = 0.f;
    double pixelRange_ = kPixelRange;
    double valuePerPixel_ = 0.;
    vgui::CButtonState dragButtons_;
};

// A mod slot's curve knob: it can show the slot's free-form curve instead (then it does not turn),
// opens that curve's editor on a double click and resets on the reset gesture, both through
// functions its page fills.
class ModSlotMiniCurve : public MiniCurve
{
public:
    ModSlotMiniCurve(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~ModSlotMiniCurve() override;

    std::function<void()> openAction;
    std::function<void()> resetAction;
    bool editable = false;
    const LFOCurveData* curveData = nullptr;

    LFODisplay* getThumbnail() const { return thumbnail_.get(); }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    struct ThumbnailRelease
    {
        void operator()(LFODisplay* display) const;
    };
    std::unique_ptr<LFODisplay, ThumbnailRelease> thumbnail_;
};
