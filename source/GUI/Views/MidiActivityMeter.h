#pragma once

#include "sdk/gui/views/CView.h"

#include <cstdint>

// A small bar meter of MIDI activity beside a MIDI processor's tab: up to eight bars stacked from
// the bottom, each an eighth of the height, in the meter's colour.
class MidiActivityMeter : public vgui::CView
{
public:
    static constexpr int32_t kMaxLevel = 8;

    explicit MidiActivityMeter(const vgui::CRect& size);

    int32_t getLevel() const { return level_; }
    // Clamped to 0..8; answers whether the shown level changed (the meter then redraws).
    bool setLevel(int32_t level);
    const vgui::CColor& getColor() const { return color_; }
    void setColor(const vgui::CColor& color)
    {
        color_ = color;
        invalid();
    }

    void draw(vgui::CDrawContext* context) override;

private:
    int32_t level_ = 0;
    vgui::CColor color_{0, 255, 0, 255};
};
