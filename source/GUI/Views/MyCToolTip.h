#pragma once

#include "source/GUI/Views/VellControl.h"

#include <string>
#include <utility>
#include <vector>

// A new font description "BitPDisp-10" of that size and style (the caller holds the reference).
vgui::SharedPointer<vgui::CFontDesc> getTooltipFont(double size, int32_t style);

// The value tooltip a page shows by a control: one line of title and value, or two with the
// modulation range, on a nine-part background, placed below the control (above it at the
// editor's bottom edge) and kept inside the editor's width.
class MyCToolTip : public VellParamDisplay
{
public:
    using Line = std::pair<std::string, std::string>;

    // The background's fixed insets, also the margins of the text.
    static constexpr double kLeft = 22.;
    static constexpr double kTop = 17.;
    static constexpr double kRight = 38.;
    static constexpr double kBottom = 32.;
    // The most bytes kept of a label or value (cut at a character boundary).
    static constexpr size_t kMaxTextBytes = 1024;

    MyCToolTip(const vgui::CRect& size, IVellControlListener* listener, vgui::CBitmap* background);

    // The control's rectangle in the editor frame's coordinates; set before setTextLines.
    void setAnchorRect(const vgui::CRect& rect) { anchorRect_ = rect; }
    const vgui::CRect& getAnchorRect() const { return anchorRect_; }
    const std::vector<Line>& getLines() const { return lines_; }
    // Lays the tooltip out for the lines (trimmed); the same lines again change nothing.
    void setTextLines(std::vector<Line> lines);

    void draw(vgui::CDrawContext* context) override;

private:
    double fontHeight() const;
    double textWidth(const std::string& text) const;
    bool keepsItsRectangle() const;

    std::vector<Line> lines_;
    vgui::CRect anchorRect_;
};
