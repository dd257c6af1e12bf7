#pragma once

#include "sdk/gui/controls/CKnob.h"
#include "source/GUI/Views/VellControlBase.h"

// The editor's linear knob drag: 200 pixels of travel up or to the right cover the whole range,
// 200 × the zoom factor while Shift is held; pressing or letting go of Shift during a drag changes
// the speed from that point on without moving the value.
class LinearKnobDrag
{
public:
    static constexpr double kRange = 200.;

    // Starts at the press point with the control's current value.
    void begin(const vgui::CControl& control, const vgui::CPoint& where, const vgui::CButtonState& buttons,
               float zoomFactor);
    // Sets the control's value for the point (bounced into the range); true when it moved.
    bool move(vgui::CControl& control, const vgui::CPoint& where, const vgui::CButtonState& buttons,
              float zoomFactor);

private:
    static double rangeFor(const vgui::CButtonState& buttons, float zoomFactor);

    vgui::CPoint firstPoint_;
    vgui::CPoint lastPoint_;
    float entryValue_ = 0.f;
    double coefficient_ = 0.;
    vgui::CButtonState oldButtons_;
};

// The editor's rotary control, always dragged linearly.
class VellKnob : public vgui::CKnob, public VellControlBase
{
public:
    VellKnob(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;

private:
    LinearKnobDrag drag_;
};

// A knob drawn from a film strip. Dragged as the toolkit's knobs are, or linearly as VellKnob.
class VellAnimKnob : public vgui::CAnimKnob, public VellControlBase
{
public:
    VellAnimKnob(const vgui::CRect& size, IVellControlListener* listener, int32_t tag, bool linear);

    bool isLinear() const { return linear_; }
    // The strip offset drawn for the current value.
    vgui::CCoord stripOffset() const;

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    bool linear_;
    bool linearDrag_ = false;
    LinearKnobDrag drag_;
};

// A film-strip knob of 43 frames of 24 pixels by default whose frame is picked from the value
// itself (its range is 0 to 1). A press first asks the page for the value tooltip.
class CFracAnimKnob : public VellAnimKnob
{
public:
    static constexpr int32_t kFrames = 43;
    static constexpr vgui::CCoord kFrameHeight = 24.;

    CFracAnimKnob(const vgui::CRect& size, IVellControlListener* listener, int32_t tag, bool linear = false);

    // Also makes the frame count the bitmap's height over the frame height.
    void setHeightOfOneImage(vgui::CCoord height);
    // The frame drawn for the current value.
    int32_t frameIndex() const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};

// The pitch wheel: a fractional film-strip knob, dragged linearly, that springs back to the centre
// when let go, unless Shift and Alt are held at the release.
class PitchBender : public CFracAnimKnob
{
public:
    PitchBender(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};
