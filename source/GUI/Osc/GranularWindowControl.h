#pragma once

// The grain window editors of the granular page: a small curve of the grain window (shape, amount,
// skew). A vertical drag edits the amount (the control's value), a horizontal one the skew with a
// dead zone around the middle; the wheel edits the amount, with Alt the skew, as one gesture that
// ends 500 ms after the last step; the arrow keys step either. While the value holds the skew the
// control's kind is kSkewKind, so that the page edits the skew parameter. Modulation sources may be
// dropped on the boxes "SKEW", "WIN" and "BOTH".
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "source/GUI/Views/VellControl.h"

#include <cstdint>
#include <functional>

template <class View>
class ViewDropTarget;

class GranularWindowControl : public VellControl
{
public:
    static constexpr int32_t kSkewKind = 4;
    // Pixels of travel for the whole range, without and with Shift.
    static constexpr float kCoarsePixels = 228.f;
    static constexpr float kFinePixels = 912.f;
    static constexpr uint32_t kWheelGestureMs = 500;
    // The last shape whose skew can be edited ("Triangle").
    static constexpr int32_t kLastSkewedShape = 6;
    // Drop boxes.
    static constexpr int32_t kBoxNone = 0;
    static constexpr int32_t kBoxSkew = 1;
    static constexpr int32_t kBoxWindow = 2;
    static constexpr int32_t kBoxBoth = 3;

    GranularWindowControl(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~GranularWindowControl() override;

    // Written by the page; redraw on a change.
    void setShape(int32_t shape);
    void setSkew(double skew);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseCancelEvent(vgui::MouseCancelEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;

    // The drop target's side (positions in the parent's coordinates).
    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    // Ends a running wheel gesture at once: the edit closes and the value is the amount again.
    void endWheelGesture();
    bool wheelGestureRunning() const { return wheelTimer && wheelTimer->isRunning(); }

    // Installed by the page on the full-size control: whether a dragged source may go to amount and
    // skew at once.
    std::function<bool(int32_t source)> canAssignBothParams;
    int32_t shape = 0;
    double skew = 0.5;
    float amountStash = 0.f;
    vgui::CPoint pressPoint;
    vgui::CPoint lastPoint;
    float valueAtPress = 0.f;
    float skewAtPress = 0.f;
    float valueBase = 0.f;
    float skewBase = 0.f;
    float pixelsPerRange = kCoarsePixels;
    float stepPerPixel = 0.f;
    int32_t gestureButtons = 0;
    vgui::SharedPointer<vgui::CVSTGUITimer> wheelTimer;
    bool skewDrag = false;
    bool dragActive = false;
    bool bothOffered = false;
    int32_t hoveredBox = kBoxNone;
    vgui::CRect skewBox;
    vgui::CRect winBox;
    vgui::CRect bothBox;

protected:
    // A skew value with the dead zone about the middle mapped away.
    static double skewFromTravel(double travel);
    // The value returns to the window amount (and the kind to 0) after it held the skew.
    void restoreAmount();
    // The end of a wheel gesture: the edit closed, the amount back in the value.
    void finishWheelGesture();
    // Escape and a cancelled drag: both values as at the press, the edit closed.
    void cancelDrag();
    // One step of `direction` wheel increments (a tenth with Shift alone) as a whole edit.
    void stepValue(float direction, int32_t modifierBits);
    // Pixels of travel for the whole range by the gesture's bits.
    static float pixelsFor(int32_t bits);

private:
    void layoutBoxes();
    void drawBox(vgui::CDrawContext* context, const vgui::CRect& box, const char* text, bool highlighted);

    vgui::SharedPointer<ViewDropTarget<GranularWindowControl>> target_;
};

// The compact window editor: it takes the mouse only while Alt is held (clicks without Alt reach
// the views below), ignores the wheel and the keys and takes no drops.
class MiniGranularWindowControl : public GranularWindowControl
{
public:
    using GranularWindowControl::GranularWindowControl;

    bool hitTest(const vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent&) override {}
    void onKeyboardEvent(vgui::KeyboardEvent&) override {}
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override { return nullptr; }
};
