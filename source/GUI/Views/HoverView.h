#pragma once

#include "sdk/gui/views/CView.h"

// Marks an area of hover help: invisible until the editor highlights it, then its fill colour and
// its bitmap. It never takes the mouse, so clicks and hovering reach the views beneath it.
class HoverView : public vgui::CView
{
public:
    explicit HoverView(const vgui::CRect& size);

    vgui::CColor getFillColor() const { return fillColor_; }
    void setFillColor(const vgui::CColor& color) { fillColor_ = color; }
    bool isHighlighted() const { return highlighted_; }
    // The editor sets and clears it and marks the view dirty.
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    void setMouseEnabled(bool state) override;
    void draw(vgui::CDrawContext* context) override;

private:
    vgui::CColor fillColor_{255, 255, 255, 0};
    bool highlighted_ = false;
};
