#pragma once

#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/GUI/Views/SpectrumOverlay.h"
#include "source/GUI/Views/VellControl.h"

#include <vector>

struct NorvaDSPStatus;

// A bar filled from the left over its value's share of the width (its range is 0 to 1).
class ProgressBar : public VellControl
{
public:
    ProgressBar(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    const vgui::CColor& getFillColor() const { return fillColor_; }
    void setFillColor(const vgui::CColor& color) { fillColor_ = color; }

    void draw(vgui::CDrawContext* context) override;

private:
    vgui::CColor fillColor_{vgui::kWhiteCColor};
};

// A scrolling history of a value in -1..1, newest first: a trace running upwards, or ("isFinal")
// a bar graph running to the right, graded from the newest colour to the oldest. A value above 5
// blanks it without touching the history.
class ValueMeter : public VellControl
{
public:
    // Values above this blank the meter.
    static constexpr float kBlankAbove = 5.f;

    ValueMeter(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    bool getIsFinal() const { return isFinal_; }
    void setIsFinal(bool state) { isFinal_ = state; }
    const std::vector<float>& getHistory() const { return history_; }

    void setValue(float value) override;
    void draw(vgui::CDrawContext* context) override;

private:
    void drawTrack(vgui::CDrawContext& context, const vgui::CColor& colour) const;

    bool isFinal_ = false;
    std::vector<float> history_;
};

// Two live spectra in dB, filled by the owning page and painted by the shared spectrum overlay in
// the page's plot colours.
class FFTDisplay : public VellControl
{
public:
    FFTDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    SpectrumPair& spectra() { return spectra_; }
    const SpectrumPair& spectra() const { return spectra_; }

    void draw(vgui::CDrawContext* context) override;

private:
    SpectrumPair spectra_;
};

// The audio thread's load over the last blocks, one block a pixel (newest at the right), as a
// green curve under red 100 % and grey 50 % lines, with the average load as text. It reads the
// processor's statistics record while the audio thread writes it; nothing before processing is
// set up.
class CPUGraph : public vgui::CView
{
public:
    explicit CPUGraph(const vgui::CRect& size);

    // The processor's record (not owned; null draws nothing).
    void setStats(const NorvaDSPStatus* stats) { stats_ = stats; }
    const NorvaDSPStatus* getStats() const { return stats_; }

    void draw(vgui::CDrawContext* context) override;

private:
    const NorvaDSPStatus* stats_ = nullptr;
    // Kept between frames so that a redraw reuses its elements' room.
    vgui::SharedPointer<vgui::CGraphicsPath> curve_;
    std::vector<double> loads_;
};
