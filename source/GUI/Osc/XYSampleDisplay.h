#pragma once

// The sample view of the oscillator types whose play position can be played by hand: a sample
// display with an X/Y cursor over the waveform. X is a position in the whole sample, Y a value
// from the bottom (0) to the top (1) of the display rectangle. The page binds both axes to
// parameters, pushes their values and modulation ranges in and reads the cursor back while it is
// dragged. A modulation source dragged onto the cursor is offered the drop boxes "X", "Y" and
// "XY".
#include "source/GUI/Views/SampleDisplay.h"

#include <functional>

class XYSampleDisplay : public SampleDisplay
{
public:
    static constexpr double kHitReach = 8.0;
    static constexpr double kBoxOffset = 18.0;
    // Drop boxes.
    static constexpr int32_t kBoxNone = 0;
    static constexpr int32_t kBoxX = 1;
    static constexpr int32_t kBoxY = 2;
    static constexpr int32_t kBoxXY = 3;

    struct AxisModulation
    {
        double low = 0.0;
        double high = 0.0;
        double current = 0.0;
        bool operator==(const AxisModulation&) const = default;
    };

    XYSampleDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~XYSampleDisplay() override;

    // Whether a dragged source may go to both axes at once (installed by the page).
    std::function<bool(int32_t source)> canAssignBothAxes;

    // Setters that redraw on a change.
    void setAxesEnabled(bool x, bool y);
    void setCursor(double x, double y);
    void setBoxesOffered(bool x, bool y);
    void setModulation(double xLow, double xHigh, double xCurrent, double yLow, double yHigh,
                       double yCurrent);

    bool isXEnabled() const { return xEnabled_; }
    bool isYEnabled() const { return yEnabled_; }
    bool anyAxisEnabled() const { return xEnabled_ || yEnabled_; }
    double getCursorX() const { return cursorX_; }
    double getCursorY() const { return cursorY_; }
    bool isCursorHovered() const { return cursorHovered_; }
    bool isCursorDragging() const { return cursorDragging_; }
    int32_t getHoveredDropBox() const { return hoveredDropBox_; }
    bool isXYBoxOffered() const { return xyBoxOffered_; }
    const AxisModulation& getXModulation() const { return xModulation_; }
    const AxisModulation& getYModulation() const { return yModulation_; }
    vgui::CRect getXBox() const { return xBox_; }
    vgui::CRect getYBox() const { return yBox_; }
    vgui::CRect getXYBox() const { return xyBox_; }
    vgui::CColor getCursorColor() const { return cursorColor_; }
    void setCursorColor(vgui::CColor colour) { cursorColor_ = colour; }

    // The cursor in view coordinates, and whether a point lies in its hit zone (half-open square).
    vgui::CPoint cursorPoint() const;
    bool inHitZone(const vgui::CPoint& where) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    bool acceptsModSourceDrops() const override
    {
        return SampleDisplay::acceptsModSourceDrops() || anyAxisEnabled();
    }
    vgui::DragOperation dragEnter(vgui::DragEventData data) override;
    vgui::DragOperation dragMove(vgui::DragEventData data) override;
    void dragLeave(vgui::DragEventData data) override;
    bool drop(vgui::DragEventData data) override;

    // The cursor over the sample display's drawing (no drawing with both axes off).
    void drawCursor(vgui::CDrawContext* context);

protected:
    // x of a position of the X unit and y of a Y value in the display rectangle.
    double xOf(double position) const;
    double yOf(double value) const;

private:
    void layoutBoxes();
    void clearBoxes();
    void setHoveredBox(int32_t box);

    AxisModulation xModulation_;
    AxisModulation yModulation_;
    vgui::CColor cursorColor_{255, 0, 0, 255};
    bool xEnabled_ = false;
    bool yEnabled_ = false;
    double cursorX_ = 0.0;
    double cursorY_ = 0.0;
    bool cursorHovered_ = false;
    bool cursorDragging_ = false;
    int32_t hoveredDropBox_ = kBoxNone;
    bool xyBoxOffered_ = false;
    bool xBoxOffered_ = false;
    bool yBoxOffered_ = false;
    vgui::CRect xBox_;
    vgui::CRect yBox_;
    vgui::CRect xyBox_;
    vgui::CPoint pressPoint_;
    double cursorXAtPress_ = 0.0;
    double cursorYAtPress_ = 0.0;
};
