// One automation lane of the current clip under the note grid: its points as handles joined by
// curved segments (steps for the key and scale lanes), and the gestures that add, move, draw,
// bend, erase and select them, and select spans of time. The view edits nothing itself: its
// controller does, and the clip's selection operations change what is selected.
#pragma once

#include "source/GUI/PianoRoll/LaneViewBase.h"
#include "source/Modules/Clips/AutomationEvent.h"

#include <cstdint>
#include <vector>

class AutomationLane : public LaneViewBase
{
public:
    // The gesture in progress (`editMode`); the controller snapshots by the numbers 3 to 6.
    enum Mode : int32_t
    {
        kIdle = 0,
        kLasso = 1,
        kLassoExtend = 2,
        kNewPoint = 3,
        kMoveSelection = 4,
        kDraw = 5,
        kCurve = 6,
    };

    AutomationLane(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // The Up/Down step of a lane.
    static double keyStepOf(int32_t lane);
    static bool isStepLane(int32_t lane) { return lane == 139 || lane == 140; }

    ControllerClipBase* recordingClip = nullptr;
    int32_t laneId = 0;
    int32_t hoverPoint = -1;
    int32_t hoverSegment = -1;
    int32_t insertIndex = -1;
    double dragAnchorTime = -1.0;
    double hoverValue = -1.0;
    TimeRange savedTimeRange;
    std::vector<int64_t> savedNoteIndices;
    bool showRecording = false;
    int32_t drawnPoint = -1;

    // The lane's points (null without a clip or lane) and whether the recording replaces them.
    const AutomationPoints* points() const;
    bool isShowingRecording() const;
    double baselineValue() const;
    // Marks the visible points within the rectangle (grown by 5 pixels) as lassoed.
    void updateLassoSelection(const vgui::CRect& rect);
    // Sets the hover fields for a pointer position.
    void hitTest(const vgui::CPoint& where);

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseExitEvent(vgui::MouseExitEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;

private:
    // The pictures of the plain (or hovered, or recorded) handles and of the selected ones.
    HandleStamps plainHandles_;
    HandleStamps markedHandles_;

    double pointX(const AutomationEvent& point) const { return beatToX(point.timeStamp); }
    double pointY(const AutomationEvent& point) const { return valueToY(point.value); }
    bool isPointVisible(double x) const;
    bool isLassoLane() const;
    bool isMacroLane() const { return laneId >= 130 && laneId <= 137; }
    // Marks this lane as part of the time selection.
    void flagLaneInTimeSelection(bool exclusive);
    void updateCursor(bool leftAlt);
    bool pressOnSelectedPoint(const vgui::CPoint& where, bool left, bool right, bool shift);
    void pressElsewhere(const vgui::CPoint& where, bool left, bool right, bool shift);
    void startDraw(const vgui::CPoint& where, bool shift);
    void drawStep(const vgui::CPoint& where, bool shift);
    bool keyAction(const vgui::KeyboardEvent& event);
    void drawCurve(vgui::CDrawContext* context, const AutomationPoints& points);
};
