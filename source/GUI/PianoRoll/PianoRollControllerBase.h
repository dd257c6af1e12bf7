// The shared base of every controller of a piano roll (the page's frame, its note grid and its
// lanes): the twelve clips of the page, the current one named by the page's selected-clip
// parameter, the pending lasso, the time selection, the region taken from it and the grid
// commands. It is a virtual base: each concrete controller holds exactly one.
#pragma once

#include "source/GUI/NorvaSubController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <array>
#include <cstdint>

class ControllerClipBase;
class NorvaController;

// The record a page's piano roll is built from.
struct PianoRollConfig
{
    enum ParamRole : int32_t
    {
        kSelectedClip = 0,
        kGridDivision,
        kScroll,
        kScrollLeft,
        kScrollRight,
        kZoomToFit,
        kNoteFold,
        kNotePreview,
        kPitchExpressionEdit,
        kAutomationLaneMenu,
        kAutomationLaneHeight,
        kShowMacroAutomation,
        kRecord,
        kNumParamRoles,
    };
    static constexpr int32_t kNumClips = 12;
    static constexpr int32_t kNoParam = -1;

    std::array<ControllerClipBase*, kNumClips> clips{};
    uint8_t* rowFlags = nullptr;
    int32_t minRow = 0;
    int32_t maxRow = 127;
    std::array<int32_t, kNumParamRoles> paramIds{};
};

class PianoRollControllerBase : public NorvaSubController, public IPianoRollController
{
public:
    PianoRollControllerBase(vgui::IController* parent, INorvaController* controller,
                            const vgui::UIDescription* description, vgui::IRunLoopService* runLoop,
                            const PianoRollConfig& config);
    ~PianoRollControllerBase() override;

    virtual PianoRollConfig getPianoRollConfig(INorvaController* controller) const = 0;

    // The clip of the slot the selected-clip parameter names (slot 0 without the parameter).
    ControllerClipBase* getCurrentClip();
    int32_t getCurrentSlot();
    const PianoRollConfig& config() const { return config_; }

    // IPianoRollController.
    int32_t getMinRow() override { return config_.minRow; }
    int32_t getMaxRow() override { return config_.maxRow; }
    bool isNoteSounding(const MidiNote& note) override;
    bool isRecording() override;
    LassoSelection* getLassoSelection() override;
    void setNoteLassoSelected(int64_t noteIndex, bool selected, ControllerClipBase* clip) override;
    void setExpressionPointLassoSelected(int64_t noteIndex, int32_t expression, int64_t pointIndex,
                                         bool selected, ControllerClipBase* clip) override;
    void setAutomationPointLassoSelected(int64_t pointIndex, bool selected) override;
    void commitLassoSelection() override;
    void clearSelection() override;
    void setTimeSelection(double a, double b) override;
    void setRegionToSelection() override;
    ControllerClipBase::LaneTab* getSelectedLane() override;
    bool isMacroAutomationShown() override { return false; }
    bool isPitchExpressionEditOn() override;
    void gridCommand(int32_t command) override;

    // The grid division a command gives (the same division when it changes nothing).
    static int32_t gridDivisionAfter(int32_t command, int32_t division);
    // Whether every undo step of the page first ends a clip recording (the clip player's page).
    virtual bool stepsEndRecording() const { return false; }

protected:
    // The normalized value of a page parameter by role; 0 without it.
    double roleValue(int32_t role);
    vst3::Parameter* roleParameter(int32_t role);
    NorvaController* norvaController() const { return norva_; }
    UndoManager* undoManager() const { return undo_; }
    vgui::IRunLoopService* runLoop() const { return runLoop_; }
    // Stops listening to a clip or the lasso that goes away.
    void forgetDependency(vst3::FUnknown* changed);

private:
    PianoRollConfig config_;
    vgui::IRunLoopService* runLoop_;
    std::array<bool, PianoRollConfig::kNumClips> listening_{};
    bool listeningToLasso_ = false;
};
