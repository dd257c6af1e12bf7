// Two spectra of what a spectral oscillator plays, drawn over the curve editor while it edits that
// oscillator's filter curve: before the filter (row A) and after it (row B), on a logarithmic axis
// from 5 Hz to 22,050 Hz and levels from +50 dB (top) to -50 dB (bottom). The owner hands it the
// oscillator's sample, play position and settings at its animation tick while a note sounds; the
// overlay computes the frame there with the oscillator's own frame operations, in buffers made
// once. It takes no mouse input.
#pragma once

#include "sdk/gui/views/CView.h"
#include "source/GUI/Views/OverlaySpectrum.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class IVellControlListener;
class OscSample;

class SpectralOverlay : public vgui::CView
{
public:
    static constexpr int32_t kRows = 2;
    static constexpr int32_t kFrames = 3;
    static constexpr int32_t kBins = SpectralFFT::kBins;
    // The axis: its lowest frequency and its span (22,050 Hz / 5 Hz).
    static constexpr double kLowestHz = 5.;
    static constexpr double kAxisSpan = 4410.;
    static constexpr double kTopDb = 50.;
    static constexpr double kLevelsShown = 100.;

    SpectralOverlay(const vgui::CRect& size, IVellControlListener* owner);

    // Recomputes both rows from the frame around `position` (samples) of the sample's audio with
    // the oscillator's settings at the sample rate `rate`; row B also through the filter
    // `filterTable` (2048 values; null: row B equals row A). A null sample keeps the rows.
    void update(const std::shared_ptr<const OscSample>& sample, double position, double rate,
                const OverlaySpectrumSettings& settings, const float* filterTable);
    void draw(vgui::CDrawContext* context) override;

    const std::vector<float>& row(int32_t r) const { return rows_[static_cast<size_t>(r & 1)]; }
    const std::vector<float>& monoSource() const { return mono_; }
    // The pixel column of a frequency and its inverse, on a view `width` wide at the rate.
    static double columnOfHz(double hz, double width);

private:
    void computeRow(int32_t r, double position, double rate, const OverlaySpectrumSettings& settings);

    IVellControlListener* owner_;
    std::shared_ptr<const OscSample> source_;
    std::vector<float> mono_;
    std::array<std::vector<float>, kRows> rows_;
    // Per row the levels of the last three frames, and their sum.
    std::vector<float> history_;
    std::vector<float> sum_;
    int32_t historySlot_ = 0;
    OverlaySpectrumScratch scratch_;
    std::vector<float> power_;
};
