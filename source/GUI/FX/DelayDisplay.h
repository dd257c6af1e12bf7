#pragma once

#include "sdk/gui/base/CColor.h"
#include "source/GUI/FX/FilterResponseModel.h"
#include "source/GUI/Views/SpectrumOverlay.h"
#include "source/GUI/Views/VellControl.h"

#include <vector>

// The filter graph of the delay and distortion pages: the magnitude response of the delay's
// feedback band-pass (or, in filter mode, of the distortion's morphing filter) over a log
// frequency axis, filled with a gradient, and a round handle whose x is the filter frequency and
// y the bandwidth. Dragging the handle reports a value change; a click without a drag switches
// the effect's live spectrum behind the curve on and off.
class DelayDisplay : public VellControl
{
public:
    static constexpr const char* kDefaultLineColour = "DistFiltDispColorA";
    static constexpr const char* kDefaultG1Colour = "DistFiltDispColorB";
    static constexpr const char* kDefaultG2Colour = "DistFiltDispColorC";

    DelayDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    // The curve's points for a drawing scale (one per device pixel), in view coordinates; the
    // delay mode's first point is the extra one left of the view.
    std::vector<vgui::CPoint> curvePoints(double scale);
    // The delay band-pass as the graph draws it: log10 of the magnitude at f Hz for a centre of
    // fc Hz and a bandwidth of `octaves`.
    static double delayBandPassLog(double hz, double centreHz, double octaves);
    // The delay model's centre frequency and bandwidth in octaves of a handle position.
    static double delayCentreHz(double frequency);
    static double delayOctaves(double bandwidth);

    // The primary colours: the named defaults as the listener knows them at creation, replaced
    // by the attributes.
    void setLineColour(const vgui::CColor& colour);
    void setG1Colour(const vgui::CColor& colour);
    void setG2Colour(const vgui::CColor& colour);
    vgui::CColor getLineColour() const { return lineColour_; }
    vgui::CColor getG1Colour() const { return g1Colour_; }
    vgui::CColor getG2Colour() const { return g2Colour_; }

    float frequency = 0.5f;
    float bandwidth = 0.5f;
    float morph = 0.5f;
    bool filterMode = false;
    bool primaryColours = true;
    bool showSpectrum = false;
    bool dragged = false;
    SpectrumPair spectra;
    FilterResponseModel model;

private:
    vgui::CColor colour(const char* name) const;

    vgui::CColor lineColour_;
    vgui::CColor g1Colour_;
    vgui::CColor g2Colour_;
    vgui::CColor alternativeBottom_;
    vgui::CColor alternativeTop_;
    vgui::CColor alternativeLine_;
    vgui::CColor handleColour_;
};
