#pragma once

#include "sdk/gui/views/CView.h"

#include <array>

namespace vgui {
class UIDescription;
}

// The reverb page's response of its two damping shelves: a low shelf cutting up to 24 dB below
// 90..360 Hz and a high shelf cutting up to 24 dB above 3330..2330 Hz, over 21.5 Hz..20 kHz with
// 0 dB just below the top and −25 dB at the bottom, in the skin's colours.
class FXReverbFreqDisplay : public vgui::CView
{
public:
    // A biquad b0, b1, b2, a1, a2 (a0 = 1) at 44.1 kHz, the rate the shelves are designed for.
    using Biquad = std::array<double, 5>;
    static Biquad lowShelf(double amount);
    static Biquad highShelf(double amount);
    // |H_low|² |H_high|² at a frequency in Hz.
    static double powerResponse(double lowAmount, double highAmount, double hz);

    FXReverbFreqDisplay(const vgui::CRect& size, const vgui::UIDescription* description);

    double lowAmount = 0.;
    double highAmount = 1.;

    void draw(vgui::CDrawContext* context) override;

private:
    vgui::CColor colour(const char* name) const;

    const vgui::UIDescription* description_;
};
