#pragma once

#include "source/GUI/Views/SpectrumOverlay.h"
#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstdint>

// One band of the equaliser as the graph draws it: its normalised settings and the analog
// prototype's magnitude-squared response, |H(w)|² = ((c1 W + c2) W + c3) / ((c4 W + c5) W + c6)
// with W = w² (w in Hz).
struct EQDisplayBand
{
    float frequency = 0.5f;
    float resonance = 0.f;
    float gain = 0.5f;
    float type = 0.f;
    bool high = false;
    std::array<double, 6> c{};
    // Where the shape peaks, in Hz; 0 for a shape without a peak.
    double peakFrequency = 0.;

    // From the settings: a shelf up to a third of the type range, a bell up to two thirds, then
    // the cut (a high-pass for the low band, a low-pass for the high band), as the effect plays.
    void computeCoefficients();
    double magnitudeSquared(double hz) const;
};

// The graph of the two-band equaliser page: the summed response over 21.5 Hz..20 kHz, ±24 dB from
// the middle, filled with a gradient both ways, optionally over the live spectrum of the effect's
// output, which a left click switches on and off.
class EQDisplay : public VellControl
{
public:
    static constexpr double kLowestHz = 21.533201;
    static constexpr double kRangeRatio = 928.79828;

    EQDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Index 1/2 frequency of band 1/2, 3/4 resonance, 5/6 gain, 7/8 type (the effect's parameter
    // indices); others, and values that are no number, are ignored. A change redraws.
    void setBandValue(int32_t index, float value);
    const EQDisplayBand& band(int32_t index) const { return bands_[size_t(index & 1)]; }
    // The summed response of both bands in dB at a frequency.
    double responseDb(double hz) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    // The page reads the switch to run the effect's analyser and fills the spectra while it is on.
    bool showSpectrum = false;
    SpectrumPair spectra;

private:
    std::array<EQDisplayBand, 2> bands_;
};
