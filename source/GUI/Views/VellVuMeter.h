#pragma once

#include "sdk/gui/controls/CControl.h"

// A level meter of LEDs: the lit part is drawn from the view's background ("on") bitmap, the rest
// from the "off" bitmap, both whole LEDs; vertical meters fill from the bottom.
class VellVuMeter : public vgui::CControl
{
public:
    VellVuMeter(const vgui::CRect& size, int32_t tag);

    vgui::CBitmap* getOffBitmap() const { return offBitmap_; }
    void setOffBitmap(vgui::CBitmap* bitmap) { offBitmap_ = vgui::shared(bitmap); }
    bool isVertical() const { return vertical_; }
    void setVertical(bool state);
    // Kept for the description; the meter shows each value as it comes.
    float getDecreaseStep() const { return decreaseStep_; }
    void setDecreaseStep(float step) { decreaseStep_ = step; }
    int32_t getNbLed() const { return nbLed_; }
    void setNbLed(int32_t count);
    // The offset into the bitmaps where the lit part ends (vertical: from the top).
    double litOffset() const;
    // The clip light: a red band at the meter's loud end (the top, or the right end).
    static constexpr double kClipLightSize = 3.;
    bool isClipping() const { return clipping_; }
    void setClipping(bool state);

    // Clamped to the range.
    void setValue(float value) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    vgui::SharedPointer<vgui::CBitmap> offBitmap_;
    bool vertical_ = true;
    bool clipping_ = false;
    float decreaseStep_ = 0.1f;
    int32_t nbLed_ = 99;
    vgui::CRect onRect_;
    vgui::CRect offRect_;
};
