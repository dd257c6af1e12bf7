#pragma once

// The sample view of the spectral oscillator: the loaded sample as a spectrogram (time across
// the zoom window, frequency on a logarithmic axis), every column the spectrum of a 4096-sample
// frame after the oscillator's warps and filter. The columns are computed on the background task
// queue, one computation per change of the view or a setting, and drawn into a cached bitmap.
// An optional strip along the bottom shows the waveform; a column at the right holds the low and
// high frequency handles, which are dragged (Alt: both) and take dropped modulation sources.
#include "sdk/gui/draw/CBitmap.h"
#include "source/GUI/Osc/XYSampleDisplay.h"
#include "source/GUI/Views/OverlaySpectrum.h"

#include <array>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

class SpectrogramDisplay : public XYSampleDisplay
{
public:
    static constexpr int32_t kLowMarker = 5;
    static constexpr int32_t kHighMarker = 6;
    static constexpr int32_t kBins = SpectralFFT::kBins;
    static constexpr double kMarkerColumn = 0.925;
    static constexpr double kStripHeight = 18.0;

    SpectrogramDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~SpectrogramDisplay() override;

    // The computation's settings (filterTable is ignored: see setFilterTable); a change starts a
    // new computation on a later tick.
    void setSettings(const OverlaySpectrumSettings& settings);
    const OverlaySpectrumSettings& getSettings() const { return settings_; }
    // Copies 2048 filter values.
    void setFilterTable(const float* values);
    // The handles' values (normalized FreqLo and FreqHi).
    void setFreqValues(double low, double high);
    double getFreqLoValue() const { return freqLoValue_; }
    double getFreqHiValue() const { return freqHiValue_; }
    void setShowWaveformStrip(bool on);
    bool getShowWaveformStrip() const { return showWaveformStrip_; }

    // The page's tick: collects a finished computation and starts a new one when needed.
    void updateEnergies();
    // Snapshots the settings and starts one computation.
    std::future<void> updateOutputEnergies();
    bool needsUpdate() const { return needsUpdate_; }
    bool isComputing() const;
    // The columns of the last computation (a copy, under the lock).
    int32_t energyColumns() const;
    std::vector<float> energyColumn(int32_t x) const;

    // Geometry: columns of the image (C) and its width (W), rows (H), handle lines.
    float imageWidth() const;
    int32_t imageColumns() const;
    double imageHeight() const;
    double stripHeight() const { return showWaveformStrip_ ? kStripHeight : 0.0; }
    double handleLineY(int32_t bin) const;
    vgui::CRect markerColumn() const;
    // The handle under a point (low tested first), -1 for none.
    int32_t handleAt(const vgui::CPoint& where) const;

    vgui::CRect getPlotRect() const override;
    vgui::CRect getMarkerRect(int32_t target, bool useShownPositions) const override;
    int32_t hitTest(const vgui::CPoint& where, bool useShownPositions) const override;
    void drawWaveform(vgui::CDrawContext* context) override;
    void onSampleChanged() override;
    void prepareDragValue() override;
    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    bool acceptsModSourceDrops() const override { return true; }
    vgui::DragOperation dragMove(vgui::DragEventData data) override;

private:
    void drawStrip(vgui::CDrawContext* context);
    void drawSpectrogram(vgui::CDrawContext* context);
    void drawHandles(vgui::CDrawContext* context);
    bool handleHot(int32_t marker) const;

    std::shared_ptr<const std::vector<float>> monoSamples_;
    std::shared_ptr<const std::array<float, kBins>> filterTable_;
    // The columns, kBins values each, and their count; swapped in under the lock.
    std::vector<float> energies_;
    int32_t energyColumns_ = 0;
    mutable std::mutex energiesMutex_;
    vgui::SharedPointer<vgui::CBitmap> image_;
    OverlaySpectrumSettings settings_;
    double freqLoValue_ = 0.0;
    double freqHiValue_ = 1.0;
    bool showWaveformStrip_ = false;
    double lastViewStart_ = -1.0;
    double lastViewLength_ = -1.0;
    bool needsUpdate_ = false;
    std::future<void> pendingResult_;
};
