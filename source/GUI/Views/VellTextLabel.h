#pragma once

#include "sdk/gui/controls/CParamDisplay.h"
#include "source/GUI/Views/VellControlBase.h"

// A text label of the description: empty, without background and without listener; a page that
// binds it to a parameter shows the parameter's value text in it.
class VellTextLabel : public vgui::CTextLabel, public VellControlBase
{
public:
    explicit VellTextLabel(const vgui::CRect& size);
};
