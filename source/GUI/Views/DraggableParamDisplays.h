#pragma once

#include "source/GUI/Views/SteppedValue.h"
#include "source/GUI/Views/VellControl.h"

#include <string>
#include <vector>

// A number box dragged up and down (horizontal motion does nothing): `mouseRange` pixels span the
// range, 3.14 times as many with Shift. While hovered its frame takes the highlight colour; with
// "showOnHover" it shows nothing until the pointer is over it.
class SimpleDraggableParamDisplay : public VellParamDisplay
{
public:
    static constexpr float kShiftSlowdown = 3.14f;

    SimpleDraggableParamDisplay(const vgui::CRect& size, IVellControlListener* listener);

    // Drawn instead of the value text when not empty.
    std::string displayText;

    float getMouseRange() const { return mouseRange_; }
    void setMouseRange(float pixels);
    bool getShowOnHover() const { return showOnHover_; }
    void setShowOnHover(bool state) { showOnHover_ = state; }
    vgui::CColor getFrameHighlightColor() const { return frameHighlightColor_; }
    void setFrameHighlightColor(const vgui::CColor& colour) { frameHighlightColor_ = colour; }
    int32_t getStepRange() const { return stepRange_; }
    void setStepRange(int32_t steps) { stepRange_ = steps; }
    bool isHovered() const { return hovered_; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

protected:
    // Where the drag started and the value then; the last point a move took.
    const vgui::CPoint& dragStartPoint() const { return dragStartPoint_; }
    float dragStartValue() const { return dragStartValue_; }
    const vgui::CPoint& lastMousePoint() const { return lastMousePoint_; }
    void rememberMousePoint(const vgui::CPoint& where) { lastMousePoint_ = where; }

private:
    float dragStartValue_ = 0.f;
    vgui::CPoint dragStartPoint_;
    vgui::CPoint lastMousePoint_;
    float dragPosition_ = 0.f;
    float mouseRange_ = 440.f;
    float valuePerPixel_ = 1.f / 440.f;
    int32_t stepRange_ = 0;
    stepped_value::WheelSteps wheel_;
    int32_t dragButtons_ = 0;
    bool hovered_ = false;
    bool showOnHover_ = false;
    vgui::CColor frameHighlightColor_ = vgui::kWhiteCColor;
    vgui::CColor savedFrameColor_ = vgui::kWhiteCColor;
};

// The effect pages' compact value box: dragged right or up (440 pixels over the range, 1381.6
// with Shift), optionally in steps that skip excluded positions, with a coloured suffix after the
// value text and corner marks while hovered. It draws no background.
class DraggableParamDisplay : public VellParamDisplay
{
public:
    static constexpr float kDragPixels = 440.f;
    static constexpr float kFineDragPixels = 440.f * 3.14f;

    DraggableParamDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Set by pages; the suffix is drawn after the value text in the suffix colour.
    const char* textSuffix = nullptr;
    std::vector<bool> excludedSteps;

    const std::string& getDisplayText() const { return displayText_; }
    bool getDrawCorners() const { return drawCorners_; }
    void setDrawCorners(bool state) { drawCorners_ = state; }
    int32_t getStepRange() const { return stepRange_; }
    void setStepRange(int32_t steps) { stepRange_ = steps; }
    bool isHovered() const { return hovered_; }

    // Stores the value as given (not clamped) and takes the value text.
    void setValue(float value) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    void drawCornerMarks(vgui::CDrawContext* context);

    std::string displayText_;
    bool hovered_ = false;
    bool drawCorners_ = true;
    vgui::CPoint dragStartPoint_;
    float dragPosition_ = 0.f;
    float valuePerPixel_ = 1.f / kDragPixels;
    int32_t stepRange_ = 0;
    stepped_value::WheelSteps wheel_;
    int32_t dragButtons_ = 0;
    vgui::CColor cornerColor_;
    vgui::CColor suffixColor_;
};
