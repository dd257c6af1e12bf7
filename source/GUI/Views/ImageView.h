#pragma once

#include "sdk/gui/views/CView.h"

// Draws its background bitmap stretched over its whole rectangle, each axis on its own.
class ImageView : public vgui::CView
{
public:
    explicit ImageView(const vgui::CRect& size) : CView(size) {}

    void draw(vgui::CDrawContext* context) override;
};
