#pragma once

#include "source/GUI/Views/SampleDisplay.h"

// The convolution page's picture of its impulse: the signed peak of each pixel column's samples as
// a filled envelope from the bottom (1 reaches one pixel below the top), over the sample display's
// visible window.
class IRDisplay : public SampleDisplay
{
public:
    using SampleDisplay::SampleDisplay;

    void draw(vgui::CDrawContext* context) override;
    void drawImpulse(vgui::CDrawContext* context);
};
