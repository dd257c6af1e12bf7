// The edits the piano roll's lanes ask of their controller, on the clip the page shows. A
// gesture operation (one called between a lane's begin and end edit) changes the clip at once
// and leaves the undo step to the end of the gesture; the erases and the selection actions are
// whole undo steps of their own.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IAutomationLaneController
{
public:
    using Lane = ControllerClipBase::LaneTab;

    virtual ~IAutomationLaneController() = default;

    // Attribute lane: the selected notes' values when the drag began + delta, held to
    // minimum..1.
    virtual void offsetSelectedNoteAttributes(double delta) = 0;
    // The notes sounding at `time` (the selected ones, all when none is) take the value.
    virtual void paintNoteAttribute(double time, double value) = 0;
    // The notes starting within [startTime, endTime] take the straight line's value.
    virtual void drawNoteAttributeLine(double startTime, double endTime, double startValue, double endValue,
                                       double shownValue) = 0;
    // Expression lane: a point of the selected expression (curve 0.5); nothing when refused.
    virtual void addExpressionEvent(size_t note, size_t position, double time, double value) = 0;
    virtual void eraseExpressionEvent(size_t note, size_t point) = 0;
    virtual void eraseSelectedExpressionEvents() = 0;
    virtual void moveSelectedExpressionEvents(double timeDelta, double valueDelta) = 0;
    virtual bool offsetExpressionEventCurve(size_t note, size_t point, double delta) = 0;
    // Automation lanes: the index the point landed at, or -1.
    virtual int32_t addAutomationEvent(int32_t lane, size_t position, double time, double value) = 0;
    virtual void drawAutomationStep(int32_t lane, double time, double value) = 0;
    virtual void eraseAutomationEvent(int32_t lane, size_t point, bool inGesture) = 0;
    virtual void performSelectionAction(int32_t action) = 0;
    virtual void moveSelectedAutomationEvents(int32_t lane, double timeDelta, double valueDelta) = 0;
    virtual bool offsetAutomationEventCurve(int32_t lane, size_t point, double delta) = 0;
    // Display: the value under the pointer in the lane's units, in the info text.
    virtual void showValueText(const Lane& lane, double value) = 0;
    virtual double getAttributeDisplayValue(int32_t attribute, double value) = 0;
    virtual double getAttributeMinimum(int32_t attribute) = 0;
    virtual std::string getLaneName(const Lane& lane) = 0;
    virtual void prepareMacroAutomationView(ControllerClipBase& clip) = 0;
};
