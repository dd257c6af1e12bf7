#pragma once

#include "source/GUI/Views/ModulationEdit.h"
#include "source/GUI/Views/SteppedValue.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <vector>

// The editor's rotary knob: a frame of its face strip (121 frames), a dot at the live value, and
// around the face a ring with the modulation range of the page's selected source and a handle
// image to drag the modulation amount. Dragged linearly (228 pixels over the range, times the zoom
// factor with Shift), with optional sticky detents and steps. Modulation sources of this editor
// may be dropped on it.
class VectorKnob : public VellKnob
{
public:
    static constexpr double kDragPixels = 228.;
    static constexpr double kDetentWidth = 0.03;
    static constexpr int32_t kFaceFrames = 121;

    VectorKnob(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~VectorKnob() override;

    int32_t getStepRange() const { return stepRange_; }
    void setStepRange(int32_t steps);
    std::vector<bool> excludedSteps;
    // Values the drag rests on, within 0..1; kept sorted, once each.
    void setDetents(std::vector<float> values);
    const std::vector<float>& getDetents() const { return detents_; }

    const ModulationEdit& modulation() const { return modulation_; }
    // The geometry of the face, the ring, the dot and the handle (empty without a face bitmap).
    const vgui::CRect& faceRect() const { return faceRect_; }
    const vgui::CRect& ringRect() const { return ringRect_; }
    const vgui::CRect& dotRect() const { return dotRect_; }
    const vgui::CRect& handleRect() const { return handleRect_; }
    double frameHeight() const { return frameHeight_; }
    // The value drawn as the knob's own: the saved one during a modulation edit, the step's.
    float displayedValue() const;
    // The drawing angle of a value, degrees clockwise from 3 o'clock.
    double angleOf(double v) const { return arcBaseAngle_ + (1. - v) * arcSweep_; }
    // The value a raw drag position rests at with the detents.
    float applyDetents(float v) const;

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void setBackground(vgui::CBitmap* background) override;
    void endEdit() override;

    // The drop side, through the knob's drop target.
    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

private:
    void layout();
    void setCursor(vgui::CCursorType cursor);
    double dragPixels(const vgui::CButtonState& buttons) const;
    void drawRing(vgui::CDrawContext* context);

    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    float valuePerPixel_ = 0.f;
    int32_t stepRange_ = 0;
    stepped_value::WheelSteps wheel_;
    std::vector<float> detents_;
    int32_t dragButtons_ = 0;
    bool glowDragActive_ = false;
    ModulationEdit modulation_;
    double frameHeight_ = 0.;
    bool cursorIsDefault_ = true;
    double arcBaseAngle_;
    double arcSweep_;
    vgui::CRect faceRect_, ringRect_, dotRect_, handleRect_;
    vgui::DragOperation dragOperation_ = vgui::DragOperation::None;
    vgui::SharedPointer<ViewDropTarget<VectorKnob>> target_;
};

// A thin bar slider, horizontal or vertical: a two-pixel bar in its fill colour from the value-0 end
// (or from the centre when bipolar) to the value, with an optional drawn handle. 200 pixels of drag
// span the range; the vertical one also takes the wheel.
class VectorSlider : public VellKnob
{
public:
    static constexpr float kValuePerPixel = 0.005f;

    VectorSlider(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    vgui::CColor getFillColor() const { return fillColor_; }
    void setFillColor(const vgui::CColor& colour) { fillColor_ = colour; }
    bool getBiPolar() const { return biPolar_; }
    void setBiPolar(bool state) { biPolar_ = state; }
    bool getVertical() const { return vertical_; }
    void setVertical(bool state) { vertical_ = state; }
    bool getDrawHandle() const { return drawHandle_; }
    void setDrawHandle(bool state) { drawHandle_ = state; }
    bool getCenterDetentSticky() const { return centerDetentSticky_; }
    void setCenterDetentSticky(bool state) { centerDetentSticky_ = state; }
    bool getDontDrawDefaultValue() const { return dontDrawDefaultValue_; }
    void setDontDrawDefaultValue(bool state) { dontDrawDefaultValue_ = state; }
    const ModulationEdit& modulation() const { return modulation_; }

    // The handle's point for a value (parent coordinates).
    vgui::CPoint handlePoint(float v) const;

    void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) override;
    void setModulationState(int32_t state) override;

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;
    void endEdit() override;

private:
    vgui::CColor fillColor_;
    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    float valuePerPixel_ = kValuePerPixel;
    int32_t dragButtons_ = 0;
    ModulationEdit modulation_;
    bool biPolar_ = false;
    bool vertical_ = false;
    bool centerDetentSticky_ = false;
    bool drawHandle_ = false;
    bool dontDrawDefaultValue_ = false;
};
