// The lane under the note grid that shows one of the five expression curves of the current
// clip's notes: each note's points (times from the note's start) as handles joined by curved
// segments within the note's span, and the gestures that add, move, bend, erase and select them.
// The volume expression is shown and edited on the square root of its value.
#pragma once

#include "source/GUI/PianoRoll/LaneViewBase.h"
#include "source/Modules/Clips/AutomationEvent.h"

#include <cstdint>

struct MidiNote;

class ExpressionLane : public LaneViewBase
{
public:
    enum Mode : int32_t
    {
        kIdle = 0,
        kLasso = 1,
        kNewPoint = 2,
        kMoveSelection = 3,
        kCurve = 4,
    };
    static constexpr double kKeyStep = 0.078125;

    ExpressionLane(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    ControllerClipBase* recordingClip = nullptr;
    int32_t expressionIndex = 0;
    int32_t hoverNote = -1;
    int32_t hoverEvent = -1;
    int32_t hoverSegment = -1;
    int32_t insertIndex = -1;
    double hoverValue = -1.0;
    double dragAnchorTime = -1.0;

    // Stored value to shown value and back (the square root scale of the volume expression).
    double displayOf(double stored) const;
    double storedOf(double display) const;
    double baselineValue() const;
    void updateLassoSelection(const vgui::CRect& rect);
    void hitTest(const vgui::CPoint& where);

    void setClip(ControllerClipBase* clip) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;

private:
    bool hasCurve(const MidiNote& note) const;
    // The x span the note's curve takes (to the play position at least while it records).
    void noteSpan(const MidiNote& note, double& xs, double& xe) const;
    double pointX(const MidiNote& note, const AutomationEvent& point) const;
    double pointY(const AutomationEvent& point) const { return valueToY(displayOf(point.value)); }
    bool isPointVisible(const MidiNote& note, const AutomationEvent& point) const;
    bool hitNote(const MidiNote& note, const vgui::CPoint& where);
    void drawNoteCurve(Strokes& strokes, const MidiNote& note);
};
