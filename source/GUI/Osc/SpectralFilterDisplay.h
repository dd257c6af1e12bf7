#pragma once

// The small picture of the spectral oscillator's filter beside its sample view: the filter's gain
// across the frequency range as a curve over the middle line (no change of gain), the area
// between them filled with a vertical gradient. The filter is the page's drawn curve, shifted and
// mixed by wet/dry, or the current frame of the oscillator's filter table. It takes no mouse
// input; the page keeps its inputs current.
#include "sdk/gui/views/CView.h"
#include "source/DSP/Modulation/LFOCurveData.h"

#include <array>
#include <vector>

class IVellControlListener;

class SpectralFilterDisplay : public vgui::CView
{
public:
    static constexpr int32_t kFrameSize = 2048;

    SpectralFilterDisplay(const vgui::CRect& size, IVellControlListener* listener, const LFOCurveData* curve);

    // Setters that redraw on a change.
    void setShift(double shift);
    void setWetDry(double wetDry);
    void setDrawCurve(bool on);
    // Copies the frame; redraws when a value changed.
    void setTableFrame(const float* frame);
    // Redraws after the page changed its curve.
    void curveChanged() { invalid(); }

    double getShift() const { return shift_; }
    double getWetDry() const { return wetDry_; }
    bool getDrawCurve() const { return drawCurve_; }
    const std::array<float, kFrameSize>& getTableFrame() const { return tableFrame_; }

    // The values drawn for N samples (empty below 2), and whether the filter is inactive.
    std::vector<float> values(int32_t count, bool& inactive) const;

    void draw(vgui::CDrawContext* context) override;

private:
    IVellControlListener* listener_;
    const LFOCurveData* filterCurve_;
    double shift_ = 0.0;
    double wetDry_ = 1.0;
    bool drawCurve_ = true;
    std::array<float, kFrameSize> tableFrame_{};
};
