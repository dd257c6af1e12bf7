#pragma once

#include "source/GUI/Osc/WTDisplay.h"

#include <array>
#include <cstdint>

// One cycle of a wavetable as a filled curve. As the page's small overview ("isTiny") a click
// asks for the 3-D view and a marker shows the start phase with its random band while a phase
// knob turns; as the editor's drawing surface it shows a grid and a hover cell, and twelve
// brushes paint samples with the mouse.
class WTDisplay2D : public WTDisplay
{
public:
    static constexpr int32_t kNumBrushes = 12;

    WTDisplay2D(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Copies a frame of kFrameSize samples (NaN and infinities as 0, clamped to -1..1); redraws
    // only when a sample changed.
    void setFrame(const float* samples);
    // Shows the frame at the table position, blended with the next one while interpolating.
    void setTableData(std::span<const float> table, const FrameFlags& flags) override;

    bool getIsTiny() const { return isTiny; }
    void setIsTiny(bool tiny) { isTiny = tiny; }
    void setBrush(int32_t newBrush);
    void setGrid(int32_t columns, int32_t rows);
    void setPhase(double newPhase);
    void setRandomPhase(double width);

    // Paints the brush at (x, y) relative to the view (the editor's stroke step).
    void drawAt(double x, double y);

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    std::array<float, kFrameSize> frame{};
    std::array<float, kFrameSize> referenceFrame{};
    bool isTiny = true;
    int32_t brush = 0;
    bool mirror = false;
    int32_t gridX = 0;
    int32_t gridY = 0;
    double randomPhase = 0.;
    double phase = -0.01;
    double lastX = 0.;
    double lastY = 0.;
    vgui::CRect hoverRect;
    bool hovering = false;
    int32_t hoverColumn = -1;
    int32_t hoverRow = -1;

private:
    void drawOverviewMarker(vgui::CDrawContext* context);
    void drawGrid(vgui::CDrawContext* context);
    void drawCurve(vgui::CDrawContext* context);
    // The frame read at a fractional sample position, the neighbour clamped to the last sample.
    double frameAt(double position) const;
    void trackHover(double x, double y);

    vgui::CColor gridColour_;
    vgui::CColor hoverColour_;
    vgui::CColor randomBandColour_;
    vgui::CColor lineColour_;
    vgui::CColor gradientBottom_;
    vgui::CColor gradientTop_;
    vgui::CColor markerColour_;
};
