#pragma once

#include "source/GUI/Views/FilterResponse.h"

#include <cstdint>

class DelayDisplay;
class FXModuleSubController;
namespace vgui {
class CControl;
class CView;
}  // namespace vgui

// What the delay and distortion pages do alike with their filter graph: the graph's handle edits
// the page's Freq and BW parameters as one gesture, follows their modulated values, and its
// spectrum switch is kept in an editor parameter while the spectra of the module's capture rings
// are shown.
class FilterGraphLink
{
public:
    FilterGraphLink(int32_t freqTag, int32_t bwTag, int32_t showFFTTag);

    // The switch's state from its editor parameter; run when the page is made.
    void start(FXModuleSubController& page);
    // Takes a DelayDisplay as the graph, pushing the switch and Freq and BW into it; false for
    // other views.
    bool bind(FXModuleSubController& page, vgui::CView* view);
    bool isGraph(const vgui::CControl* control) const;
    void beginEdit(FXModuleSubController& page);
    void endEdit(FXModuleSubController& page);
    // The handle moved: Freq and BW take its position.
    void valueChanged(FXModuleSubController& page);
    // Freq or BW changed: the handle follows.
    void parameterChanged(int32_t tag, double normalized);
    // The modulated Freq and BW, the spectrum switch and the spectra.
    void animate(FXModuleSubController& page);

    DelayDisplay* graph() const { return graph_; }
    bool showFFT() const { return showFFT_; }

private:
    int32_t freqTag_;
    int32_t bwTag_;
    int32_t showFFTTag_;
    filter_response::SpectrumHistory spectrumHistory_;
    bool showFFT_ = false;
    DelayDisplay* graph_ = nullptr;
};
