// The two kinds of piano roll: the clip player's (its twelve MIDI clips, rows 0..127, recording)
// and the arpeggiator's (its twelve patterns, rows -26..23), each as a flavour base that supplies
// the configuration, the play position and the whole-clip actions, and as the page controller of
// the frame.
#pragma once

#include "source/GUI/PianoRoll/PianoRollController.h"

// Inherits the common base virtually so that a page controller, which reaches that base along two
// paths, still holds one clip record and one set of listeners.
class ClipPlayerPianoRollControllerBase : public virtual PianoRollControllerBase
{
public:
    // Must equal the first id in clipPlayerConfig, which spells the number out again.
    static constexpr vst3::ParamID kSelectedClipId = 408000000;
    static constexpr vst3::ParamID kShowMacrosId = 408000021;
    static constexpr vst3::ParamID kOffsetQuantizeId = 110000009;

    // Abstract: made only as a part of a page controller.
    ~ClipPlayerPianoRollControllerBase() override = 0;
    // Static so that a constructor can call it in its initialiser list, before any object exists
    // to call the virtual getter on.
    static PianoRollConfig clipPlayerConfig(INorvaController* controller);
    PianoRollConfig getPianoRollConfig(INorvaController* controller) const override
    {
        return clipPlayerConfig(controller);
    }
    double getPlayPosition() override;
    bool isMacroAutomationShown() override;
    void processEntireClipAction(ControllerClipBase::EntireClipAction action) override;
    void lassoNoteGrid(double x, double width, double y, double height) override;
    void lassoLanes(double x, double width, double y, double height) override;
    // Makes whole-clip actions and wraps stop a clip recording first, on undo as well as on do, so
    // that recording and edit never write to the clip together.
    bool stepsEndRecording() const override { return true; }
};

class ArpPianoRollControllerBase : public virtual PianoRollControllerBase
{
public:
    // The same id as the selected-clip role in arpConfig; keep the two equal.
    static constexpr vst3::ParamID kActiveClipId = 112000015;

    ~ArpPianoRollControllerBase() override = 0;
    static PianoRollConfig arpConfig(INorvaController* controller);
    PianoRollConfig getPianoRollConfig(INorvaController* controller) const override
    {
        return arpConfig(controller);
    }
    double getPlayPosition() override;
    // Fixed, because arpConfig gives the macro automation role no parameter.
    bool isMacroAutomationShown() override { return false; }
    void processEntireClipAction(ControllerClipBase::EntireClipAction action) override;
    void lassoNoteGrid(double x, double width, double y, double height) override;
    void lassoLanes(double x, double width, double y, double height) override;
};

// PianoRollController brings the frame's behaviour and the flavour base the clip player's data and
// actions. Both meet in the one virtual base, which this class must initialise.
class ClipPlayerPianoRollController : public PianoRollController, public ClipPlayerPianoRollControllerBase
{
public:
    ClipPlayerPianoRollController(vgui::IController* parent, INorvaController* controller,
                                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void wrapClip() override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void viewAttached(vgui::CView* view) override;
    void onViewWillDelete(vgui::CView* view) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    double getContainerHeight() const { return containerHeight_; }
    double getMacroContainerHeight() const { return macroContainerHeight_; }

private:
    // Not owned. It is null until verifyView meets the container.
    vgui::CView* macroContainer_ = nullptr;
    // The container's height when it was attached, which is the height used while the macros show.
    // It is 0 while no container is attached.
    double containerHeight_ = 0.0;
    // Stays 0 when there is no usable macro container, which keeps the page from resizing.
    double macroContainerHeight_ = 0.0;
};

// Needs little beyond its two bases: the patterns' wrap with its own bank, and listening to one
// parameter for each slot.
class ArpPianoRollController : public PianoRollController, public ArpPianoRollControllerBase
{
public:
    ArpPianoRollController(vgui::IController* parent, INorvaController* controller,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void wrapClip() override;
};
