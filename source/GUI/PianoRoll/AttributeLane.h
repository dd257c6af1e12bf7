// The lane under the note grid that shows one of the eight attributes of the current clip's
// notes: a handle per note at its start and at the height of its value, with the gestures that
// drag, paint and draw lines of values, and select notes by click and lasso. The selection is the
// clip's note selection, shared with the note grid.
#pragma once

#include "source/GUI/PianoRoll/LaneViewBase.h"

#include <cstdint>

struct MidiNote;

class AttributeLane : public LaneViewBase
{
public:
    enum Mode : int32_t
    {
        kIdle = 0,
        kLasso = 1,
        kLassoExtend = 2,
        kAdjust = 3,
        kPaint = 4,
    };
    static constexpr double kKeyStep = 0.078125;
    static constexpr double kMinLineBeats = 0.01;

    AttributeLane(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    int32_t attributeIndex = 0;
    int32_t hoverNote = -1;
    TimeRange savedTimeRange;
    bool showLine = false;

    // The handle of a note (null rect when the note shows none).
    bool handleRect(const MidiNote& note, vgui::CRect& rect) const;
    double valueOfY(double y) const;
    void updateLassoSelection(const vgui::CRect& rect);

    void setClip(ControllerClipBase* clip) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;

private:
    bool showsHandle(const MidiNote& note) const;
    bool isHandleVisible(const vgui::CRect& rect) const;
    int32_t noteUnder(const vgui::CPoint& where, bool grabArea, bool selectedOnly) const;
    void clearNoteSelectionFollowingTime();
};
