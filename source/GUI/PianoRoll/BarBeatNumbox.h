// A length in beats shown as bar.beat.step (4 steps to a beat, 4 beats to a bar, counted from
// 0), changed by dragging one of the three numbers or by typing. A drag reports, as the value,
// the whole units of the dragged field since the last report; a typed text ends with a value
// report while no field is dragged, and the page then reads it with `parseBeats`.
#pragma once

#include "source/GUI/Views/VellControl.h"

#include <array>
#include <optional>
#include <string>

class BarBeatNumbox : public VellTextEdit
{
public:
    enum Segment : int32_t
    {
        kNoSegment = 0,
        kBarSegment = 1,
        kBeatSegment = 2,
        kStepSegment = 3,
    };

    BarBeatNumbox(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setBeats(double beats);
    // False for a text whose first piece does not start with a digit or holds a number beyond 32
    // bits; `beats` is then left alone.
    bool parseBeats(double& beats) const;
    // The reading of a text on its own.
    static std::optional<double> beatsOfText(const std::string& text);
    static std::string textOfBeats(double beats);

    int32_t getHoverSegment() const { return hoverSegment_; }
    int32_t getDragSegment() const { return dragSegment_; }
    bool isLocked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    const vgui::CRect& segmentRect(int32_t segment) const { return segments_[size_t(segment - 1)]; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void takeFocus() override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

private:
    void layoutSegments();
    int32_t segmentAt(const vgui::CPoint& where) const;
    void setValuePerPixel(bool shift);

    std::array<vgui::CRect, 3> segments_{};
    int32_t hoverSegment_ = kNoSegment;
    int32_t dragSegment_ = kNoSegment;
    bool locked_ = false;
    vgui::CPoint lastPoint_;
    float valuePerPixel_ = 0.f;
    bool valuePerPixelShift_ = false;
};
