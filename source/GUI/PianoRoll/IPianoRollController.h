// What the piano roll's views ask of the page's controllers: the play position, the row range,
// the pending lasso, the time selection and region, and the grid commands. The current clip of
// every operation is the one the page's selected-clip parameter names.
#pragma once

#include "source/Controller/Clips/ControllerClipBase.h"

#include <cstdint>

class LassoSelection;
struct MidiNote;

class IPianoRollController
{
public:
    // The commands of the grid menu and of Ctrl+1 .. Ctrl+5.
    enum GridCommand : int32_t
    {
        kDoubleGrid = 0,
        kHalfGrid = 1,
        kTriplets = 2,
        kToggleSnap = 3,
        kToggleAutoAdjust = 4,
    };

    virtual ~IPianoRollController() = default;

    // Beats; -1 while nothing plays or before the processor connected.
    virtual double getPlayPosition() = 0;
    virtual int32_t getMinRow() = 0;
    virtual int32_t getMaxRow() = 0;
    // The note's row sounds and the play position lies within the note (both ends included).
    virtual bool isNoteSounding(const MidiNote& note) = 0;
    virtual bool isRecording() = 0;
    virtual LassoSelection* getLassoSelection() = 0;
    virtual void setNoteLassoSelected(int64_t noteIndex, bool selected, ControllerClipBase* clip) = 0;
    virtual void setExpressionPointLassoSelected(int64_t noteIndex, int32_t expression, int64_t pointIndex,
                                                 bool selected, ControllerClipBase* clip) = 0;
    virtual void setAutomationPointLassoSelected(int64_t pointIndex, bool selected) = 0;
    // The lasso's items join the clip's selection; the lasso empties.
    virtual void commitLassoSelection() = 0;
    // A lasso in fractions (0..1) of the note grid's or the lanes' width and height.
    virtual void lassoNoteGrid(double x, double width, double y, double height) = 0;
    virtual void lassoLanes(double x, double width, double y, double height) = 0;
    virtual void clearSelection() = 0;
    virtual void setTimeSelection(double a, double b) = 0;
    // The region becomes the time selection, as one undo step.
    virtual void setRegionToSelection() = 0;
    virtual ControllerClipBase::LaneTab* getSelectedLane() = 0;
    // Also: the region markers cannot be dragged.
    virtual bool isMacroAutomationShown() = 0;
    virtual bool isPitchExpressionEditOn() = 0;
    virtual void processEntireClipAction(ControllerClipBase::EntireClipAction action) = 0;
    virtual void gridCommand(int32_t command) = 0;
};
