#pragma once

#include "sdk/gui/views/CScrollView.h"

// The description's scroll view: its background fills the update rectangle (one pixel wider to
// the right and upwards) without anti-aliasing and frames the view in the same colour.
class VellScrollView : public vgui::CScrollView
{
public:
    explicit VellScrollView(const vgui::CRect& size);

    void drawBackgroundRect(vgui::CDrawContext* context, const vgui::CRect& rect) override;
};
