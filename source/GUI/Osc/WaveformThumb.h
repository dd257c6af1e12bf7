#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <cstdint>
#include <vector>

// The small button of one frame in the wavetable editor's strip: a picture of the frame from the
// samples the editor fills and the frame's number. Its value tells the editor what the mouse
// did: 0 dragging inside, 1 a Shift-click, 2 released, 3 dragged outside.
class WaveformThumb : public VellOnOffButton
{
public:
    static constexpr int32_t kSampleCount = 88;
    static constexpr float kDragInside = 0.f;
    static constexpr float kShiftClick = 1.f;
    static constexpr float kReleased = 2.f;
    static constexpr float kDraggedOutside = 3.f;

    WaveformThumb(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    std::vector<float> samples = std::vector<float>(kSampleCount, 0.f);
    vgui::SharedPointer<vgui::CFontDesc> font{vgui::kNormalFontSmall};
    int32_t frameIndex = 0;
    double dragOffsetX = 0.;
    bool draggedOutside = false;
    bool marked = false;
    bool current = false;
};
