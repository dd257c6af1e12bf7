#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The bar editor of one frame's spectrum: 1024 values (harmonic h at index h − 1, 0..1, magnitudes
// or phases as fractions of a cycle) of which the first 512 are shown as bars and drawn with the
// mouse. A stroke draws values, Alt draws a straight line from the press, Control offsets every
// value from the bin under the pointer upwards, Control+Alt clears them; Shift draws four times
// finer on a fixed bin. Shift+Control and Shift+Alt rotate the shown values by one bin, and
// Shift+Control+Alt spreads the harmonics to the multiples of the bin under the pointer. Every
// change is told through the control's value-changed notification; its owner then reads the values.
class QMEQMulti : public VellOnOffButton
{
public:
    static constexpr size_t kValueCount = 1024;
    static constexpr int32_t kShownBins = 512;

    QMEQMulti(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool getIsPhaseDisplay() const { return isPhaseDisplay_; }
    void setIsPhaseDisplay(bool phase) { isPhaseDisplay_ = phase; }

    const std::array<float, kValueCount>& getValues() const { return values_; }
    // Copies the first 1024 of `values` (the rest of the view's values stay).
    void setValues(std::span<const float> values);

    bool getDrawEvenHarmonicsOnly() const { return drawEvenHarmonicsOnly_; }
    void setDrawEvenHarmonicsOnly(bool on) { drawEvenHarmonicsOnly_ = on; }
    bool getDrawOddHarmonicsOnly() const { return drawOddHarmonicsOnly_; }
    void setDrawOddHarmonicsOnly(bool on) { drawOddHarmonicsOnly_ = on; }
    bool getSnapToQuarters() const { return snapToQuarters_; }
    void setSnapToQuarters(bool on) { snapToQuarters_ = on; }
    bool getScaleByBinIndex() const { return scaleByBinIndex_; }
    void setScaleByBinIndex(bool on) { scaleByBinIndex_ = on; }

    int32_t getHoverBin() const { return hoverBin_; }
    bool getRangeHighlight() const { return rangeHighlight_; }
    bool isEdited() const { return edited_; }
    const std::string& getReadout() const { return readout_; }
    double getReadoutX() const { return readoutX_; }

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    enum Colour : size_t
    {
        kGradientBottom,
        kGradientMiddle,
        kGradientTop,
        kPhaseGradientBottom,
        kPhaseGradientMiddle,
        kPhaseGradientTop,
        kOctave,
        kEdgeOctave,
        kEdgeNormal,
        kEdgeFull,
        kFont,
        kBlack,
        kHover,
        kBarOutline,
        kBack,
        kPlotLines,
        kColourCount
    };

    // √(1 / (bin + 1)) while values are scaled by their bin, else 1.
    double binScale(int32_t bin) const;
    // The bin under x: its unclamped index, or clamped to the shown bins.
    int32_t rawBinAt(double x) const;
    int32_t binAt(double x) const;
    void setReadout(std::string text);
    void nudge(bool right);
    void expand(double x);
    // The stroke at the pointer with the left button held.
    void strokeTo(double x, double y, int32_t buttons);

    bool isPhaseDisplay_ = false;
    std::array<float, kValueCount> values_{};
    std::array<double, kShownBins> heights_{};
    bool edited_ = false;
    bool drawEvenHarmonicsOnly_ = false;
    bool drawOddHarmonicsOnly_ = false;
    bool snapToQuarters_ = false;
    bool scaleByBinIndex_ = false;
    int32_t hoverBin_ = -1;
    int32_t currentBin_ = -1;
    int32_t lastBin_ = -1;
    int32_t lastButtons_ = 0;
    double pressY_ = 0.;
    double pressYNormalised_ = 0.;
    double previousY_ = 0.;
    float fineOffset_ = 0.f;
    float yScale_ = 0.f;
    bool changed_ = false;
    bool rangeHighlight_ = false;
    std::string readout_;
    double readoutX_ = 0.;
    vgui::SharedPointer<vgui::CFontDesc> font_;
    std::array<vgui::CColor, kColourCount> colours_;
};
