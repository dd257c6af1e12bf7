// The lane controllers of the two piano rolls: the clip player's (its twelve MIDI clips, the live
// recording drawn red over the lanes while recording) and the arpeggiator's (its twelve patterns,
// whose note attributes read as pattern step values).
#pragma once

#include "source/GUI/PianoRoll/AutomationLaneController.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"

class ClipPlayerAutomationLaneController : public AutomationLaneController,
                                           public ClipPlayerPianoRollControllerBase
{
public:
    ClipPlayerAutomationLaneController(vgui::IController* parent, INorvaController* controller,
                                       const vgui::UIDescription* description,
                                       vgui::IRunLoopService* runLoop);
    ~ClipPlayerAutomationLaneController() override;

    void lassoLanes(double x, double width, double y, double height) override
    {
        AutomationLaneController::lassoLanes(x, width, y, height);
    }
    void lassoNoteGrid(double x, double width, double y, double height) override
    {
        AutomationLaneController::lassoNoteGrid(x, width, y, height);
    }
    static constexpr vst3::ParamID kFocusMacroId = 408000029;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void viewAttached(vgui::CView* view) override;
    void viewSizeChanged(vgui::CView* view, const vgui::CRect& oldSize) override;
    void onViewWillDelete(vgui::CView* view) override;
    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    // Readies a clip's selection for the eight macro lanes shown together.
    void prepareMacroAutomationView(ControllerClipBase& clip) override;

protected:
    ControllerClipBase* liveRecordingClip() override { return recordingClip_; }

private:
    void applyRecordSwitch();
    // The focused macro 0..7, or -1 when none is.
    int32_t focusedMacro();
    void showMacroAutomation(bool on);
    void focusMacro(int32_t macro);
    // The named macro lanes shown together in the macro automation view without a focused macro;
    // with one, the single lane shows it.
    void applyMacroLaneViews();
    // The focus menu: every macro lane together, or one macro alone.
    void fillFocusMenu();
    ControllerClipBase* recordingClip_ = nullptr;
    vgui::COptionMenu* focusMenu_ = nullptr;
    // The strip's parent, whose size changes lay the lanes out again.
    vgui::CView* pianoRollContainer_ = nullptr;
};

class ArpAutomationLaneController : public AutomationLaneController, public ArpPianoRollControllerBase
{
public:
    static constexpr int32_t kFirstBipolarMacroFlag = 33;
    static constexpr int32_t kLastBipolarMacroFlag = 40;

    ArpAutomationLaneController(vgui::IController* parent, INorvaController* controller,
                                const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    static vst3::ParamID slotParamId(int32_t slot, int32_t index)
    {
        return vst3::ParamID(113000000 + slot * 1000 + index);
    }

    void lassoLanes(double x, double width, double y, double height) override
    {
        AutomationLaneController::lassoLanes(x, width, y, height);
    }
    void lassoNoteGrid(double x, double width, double y, double height) override
    {
        AutomationLaneController::lassoNoteGrid(x, width, y, height);
    }
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    // A mod-wheel or macro tab's menu gains "Bipolar" for the selected pattern.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    static constexpr int32_t kModWheelBipolarFlag = 32;

    // Pattern steps: velocity 0..200 %, octave 0..4, and velocity may be 0.
    double getAttributeDisplayValue(int32_t attribute, double value) override;
    double getAttributeMinimum(int32_t) override { return 0.0; }
    std::string getLaneName(const Lane& lane) override;
    std::string valueText(const Lane& lane, double value) override;
};
