#pragma once

#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstdint>
#include <string>

// The range editor of the zone editor panel: six horizontal bars on a common axis of MIDI values,
// each the key range (key mode) or velocity range (velocity mode) of one row, and a strip at the
// bottom lighting the held notes or the last velocity. A bar's low edge, high edge or the whole bar
// is dragged; every change is told to the owner through the control listener, with `hoveredRow`
// and `hoveredPart` naming the range and its bounds. The owner fills the rows, switches the mode
// and feeds the played notes.
class ZoneEditorDisplay : public VellControl
{
public:
    static constexpr int32_t kNumRows = 6;
    // Pixels between the tops of two bars, a bar's height, and the note strip's extent.
    static constexpr double kRowPitch = 40.;
    static constexpr double kBarHeight = 13.;
    static constexpr double kStripTop = 236.;
    static constexpr double kStripBottom = 243.;
    static constexpr double kEditorHeight = 244.;
    // Bits of `hoveredPart`.
    static constexpr int32_t kLowEdge = 1;
    static constexpr int32_t kHighEdge = 2;
    static constexpr int32_t kWholeBar = 3;

    struct Zone
    {
        int32_t low = 0;
        int32_t high = 0;
        bool operator==(const Zone&) const = default;
    };

    ZoneEditorDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;

    // The text of the hovered bar: its low name, its high name or both ("C3 - E3") by the part;
    // empty when no bar is hovered.
    std::string getHoverText() const;
    // Sets one range from typed note names (any letter case): part 3 takes "low - high" (or a
    // single name for a one-note range), parts 1 and 2 one name for that bound. Reversed bounds are
    // swapped; a change is told as one edit, an unchanged range or a text that names no note
    // reports nothing.
    void applyZoneTextEntry(int32_t row, int32_t part, const std::string& text);

    // The first value of the axis: 0 in key mode, 1 in velocity mode (velocity 0 has no cell).
    int32_t firstValue() const { return showNoteNames ? 0 : 1; }
    // The left end of a value's cell and the left end of the next one, in the coordinates the view
    // size lives in.
    double cellLeft(int32_t value) const;
    double cellRight(int32_t value) const;

    bool showNoteNames = true;
    std::array<Zone, kNumRows> zones{};
    int32_t currentCursor = 0;
    vgui::CPoint pressPoint;
    int32_t hoveredRow = -1;
    int32_t hoveredPart = kWholeBar;
    std::array<bool, 128> notesOn{};
    int32_t lastVelocity = -1;

private:
    int32_t cellCount() const { return 128 - firstValue(); }
    std::string valueName(int32_t value) const;
    void dragHovered(const vgui::CPoint& where);
    void updateHover(const vgui::CPoint& where);
    void updateCursor();
};
