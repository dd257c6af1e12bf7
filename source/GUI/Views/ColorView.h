#pragma once

#include "sdk/gui/views/CView.h"

// Fills its rectangle with one colour; transparent white (nothing visible) until told otherwise.
class ColorView : public vgui::CView
{
public:
    explicit ColorView(const vgui::CRect& size) : CView(size) {}

    vgui::CColor getFillColor() const { return fillColor_; }
    void setFillColor(const vgui::CColor& color) { fillColor_ = color; }

    void draw(vgui::CDrawContext* context) override;

private:
    vgui::CColor fillColor_{255, 255, 255, 0};
};
