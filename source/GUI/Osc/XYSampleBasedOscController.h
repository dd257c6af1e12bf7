#pragma once

// The page part shared by the oscillator types whose play position can be played by hand: an X/Y
// cursor over the sample view drives the slot's position (X) and one parameter the user assigns
// to the Y axis. A drag on the cursor edits both as host gestures, turns manual position mode on
// for its duration and plays a preview note while nothing sounds; the view's menu offers showing
// the cursor, the Y axis choice and modulation of both axes; modulation sources dropped on the
// cursor's boxes are assigned to X, Y or both.
#include "source/GUI/Osc/SampleBasedOscController.h"
#include "source/GUI/Osc/XYSampleDisplay.h"

#include <set>

class XYSampleBasedOscControllerBase : public SampleBasedOscControllerBase
{
public:
    static constexpr int32_t kPreviewNote = 60;
    static constexpr float kPreviewVelocity = 0.0062000123f;
    static constexpr int32_t kPreviewDestination = 3;
    // Sources from kFirstYOutput on are the LFOs' Y outputs, kYOutputOffset above their LFOs.
    static constexpr int32_t kFirstYOutput = 39;
    static constexpr int32_t kYOutputOffset = 33;

    XYSampleBasedOscControllerBase(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                                   const char* moduleType, int32_t slot,
                                   const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                                   const WarpMenuTable& table, int32_t yAxisAssignmentTag, int32_t showXYTag,
                                   int32_t numYAxisAssignments);
    ~XYSampleBasedOscControllerBase() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    void onViewWillDelete(vgui::CView* view) override;
    // Manual position mode: the mode parameter's plain value is exactly 1.
    bool isSlicingUnavailable() const override;

    // The parameter an assignment value drives (-1: none), and the current assignment's.
    virtual vst3::ParamID getYAxisParamIdForAssignment(int32_t assignment) const { return kNoParamID; }
    vst3::ParamID getYAxisParamId() const;

    vst3::ParamID getXParamId() const { return xParamId_; }
    vst3::ParamID getManualPositionParamId() const { return manualPositionParamId_; }
    int32_t getYAxisAssignmentTag() const { return yAxisAssignmentTag_; }
    int32_t getShowXYTag() const { return showXYTag_; }
    bool isPreviewNoteStarted() const { return previewNoteStarted_; }
    XYSampleDisplay* getXYDisplay() const { return dynamic_cast<XYSampleDisplay*>(getSampleDisplay()); }

protected:
    // Binds the view, installs the both-axes predicate and pushes the cursor state.
    void bindXYDisplay(XYSampleDisplay* view);

private:
    bool isManualModeOn() const;
    double plainOf(vst3::ParamID id) const;
    void setManualMode(double value);
    void endDrag();
    void refreshCursorState();
    void refreshCursorPosition();
    std::set<int32_t> sourcesAimedAt(vst3::ParamID id) const;
    void addAxisMenu(vgui::COptionMenu* menu, const char* axis, vst3::ParamID id);

    vst3::ParamID xParamId_;
    vst3::ParamID manualPositionParamId_;
    int32_t yAxisAssignmentTag_;
    int32_t showXYTag_;
    int32_t numYAxisAssignments_;
    bool previewNoteStarted_ = false;
    bool manualModeWasOn_ = false;
    bool dragging_ = false;
};

// The page template over the type's state, its display class and its Y axis assignments.
template <class State, class Display, class YAxisAssignment>
class XYSampleBasedOscController : public XYSampleBasedOscControllerBase
{
public:
    XYSampleBasedOscController(vgui::IController* parent, INorvaController* controller, OscTypeId type,
                               const char* moduleType, int32_t slot, const vgui::UIDescription* description,
                               vgui::IRunLoopService* runLoop, int32_t yAxisAssignmentTag, int32_t showXYTag,
                               int32_t numYAxisAssignments)
        : XYSampleBasedOscControllerBase(parent, controller, type, moduleType, slot, description, runLoop,
                                         warpMenuTable<State>(), yAxisAssignmentTag, showXYTag,
                                         numYAxisAssignments)
    {}
    Display* getDisplay() const { return dynamic_cast<Display*>(getSampleDisplay()); }
};
