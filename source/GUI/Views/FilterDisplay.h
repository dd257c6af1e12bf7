#pragma once

// The response display of the filter pages: the selected filter's gain (or phase) over the
// shared logarithmic frequency axis, computed by running a filter module on a test signal; the
// live spectrum of the filter's output behind it; a cross while cutoff and resonance are dragged;
// and for the pole-zero type an XY handle with its modulation ranges and drop zones for
// modulation sources. The view holds values only: its page turns the gestures into edits.
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/SpectrumOverlay.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/WavetableDropTargets.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FilterKnobs;
class VellFilter;

class FilterDisplay : public VellControl
{
public:
    // Gestures (dragMode).
    static constexpr int32_t kDragCutoff = 0;
    static constexpr int32_t kDragDisplayMode = 1;
    static constexpr int32_t kDragXY = 2;
    // Display modes.
    static constexpr int32_t kModeResponse = 0;
    static constexpr int32_t kModeResponseAndFFT = 1;
    static constexpr int32_t kModePhaseAndFFT = 2;
    static constexpr int32_t kNumModes = 3;
    // Drop zones.
    static constexpr int32_t kZoneNone = 0;
    static constexpr int32_t kZoneX = 1;
    static constexpr int32_t kZoneY = 2;
    static constexpr int32_t kZoneXY = 3;
    // The response of a view of the default width, one value per pixel.
    static constexpr int32_t kDefaultPoints = 772;

    struct ModRange
    {
        double minimum = 0.;
        double maximum = 0.;
        double current = 0.;
        bool operator==(const ModRange&) const = default;
    };

    FilterDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~FilterDisplay() override;

    // Runs the filter (the page's own module) on the test signal of the record's type and plots
    // the result: one sine cycle through the ring modulators, a sine of amplitude 0.5 through the
    // sample-and-hold types, else the gain (or phase) of the impulse response. Knob values that
    // are no number count as 0.
    void computeResponse(VellFilter& filter, const FilterKnobs& knobs);
    // Samples n values onto the view's pixels (one per pixel); redraws only when a point changed.
    // Values that are no number plot far below the view.
    void setResponse(const float* values, int32_t n);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::SharedPointer<vgui::IDropTarget> getDropTarget() override;

    // Drops of modulation sources on the XY handle (through the view's drop target).
    vgui::DragOperation dragEnter(vgui::DragEventData data);
    vgui::DragOperation dragMove(vgui::DragEventData data);
    void dragLeave(vgui::DragEventData data);
    bool drop(vgui::DragEventData data);

    // The handle's rectangle at (xyX, xyY); empty without a handle bitmap.
    vgui::CRect getXYHandleRect() const;
    // Whether the handle is shown: the pole-zero type with a handle bitmap.
    bool showsXYHandle() const { return isPZType && xyHandle_ != nullptr; }

    vgui::CBitmap* getXYBackground() const { return xyBackground_.get(); }
    void setXYBackground(vgui::CBitmap* bitmap) { xyBackground_ = vgui::shared(bitmap); }
    vgui::CBitmap* getXYHandle() const { return xyHandle_.get(); }
    void setXYHandle(vgui::CBitmap* bitmap) { xyHandle_ = vgui::shared(bitmap); }

    // Installed by the page: whether a modulation source has X and Y outputs.
    std::function<bool(int32_t source)> isXYSource;
    int32_t dragMode = kDragCutoff;
    int32_t displayMode = kModeResponse;
    SpectrumPair spectra;
    std::vector<float> response;
    bool xyHandleHovered = false;
    bool isPZType = false;
    bool dragIsXYSource = false;
    bool dragActive = false;
    int32_t dropZone = kZoneNone;
    vgui::CRect xLabelRect;
    vgui::CRect yLabelRect;
    vgui::CRect xyLabelRect;
    double cutoff = 0.;
    double resonance = 0.;
    double xyX = 0.;
    double xyY = 0.;
    ModRange xModRange;
    ModRange yModRange;
    vgui::CPoint dragStartPoint;
    double dragStartValues[2] = {0., 0.};
    vgui::SharedPointer<vgui::CFontDesc> labelFont;

private:
    vgui::CColor colour(const char* name) const;
    void drawCurve(vgui::CDrawContext& context);
    void drawXYModRanges(vgui::CDrawContext& context);
    void emptyLabels();
    // Places the three labels around the handle, inside the view.
    void placeLabels(const vgui::CRect& handle);

    vgui::SharedPointer<vgui::CBitmap> xyBackground_;
    vgui::SharedPointer<vgui::CBitmap> xyHandle_;
    vgui::SharedPointer<ViewDropTarget<FilterDisplay>> target_;
};

// A drop-zone label: black box (filled again in the hover fill when highlighted) outlined in the
// current frame colour, the text centred with a shadow one pixel lower. Nothing for an empty
// rectangle.
void drawDisplayLabel(vgui::CDrawContext* context, IVellControlListener* colours, const vgui::CRect& rect,
                      const std::string& text, bool highlighted);
