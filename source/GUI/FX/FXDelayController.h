#pragma once

#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/FX/FilterGraphLink.h"

#include <cstdint>

class BitmapTextParamDisp;
class DelayDisplay;

// The page of a delay module: the feedback band-pass graph (frequency and bandwidth dragged as
// one gesture, a click switching the live spectrum), the mode menu with "High Quality", the mode
// rocker, the two time displays that step while the delay is beat-synced, and linked left and
// right times and offsets.
class FXDelayController : public FXModuleSubController
{
public:
    static constexpr int32_t kParamFreq = 2;
    static constexpr int32_t kParamBW = 3;
    static constexpr int32_t kParamBeatSync = 4;
    static constexpr int32_t kParamLink = 5;
    static constexpr int32_t kParamTimeL = 6;
    static constexpr int32_t kParamTimeR = 7;
    static constexpr int32_t kParamMode = 8;
    static constexpr int32_t kParamOffsetL = 10;
    static constexpr int32_t kParamOffsetR = 11;
    static constexpr int32_t kParamLevelOut = 12;
    static constexpr int32_t kParamHQ = 13;
    static constexpr int32_t kUIParamFilterGraph = 1002;
    static constexpr int32_t kUIParamRockerSwitch = 1003;
    static constexpr int32_t kUIParamShowFFT = 1004;
    // The step count of the time displays while beat-synced.
    static constexpr int32_t kSyncedTimeSteps = 11;
    static constexpr int32_t kNumModes = 3;

    FXDelayController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;

    DelayDisplay* getGraph() const { return graph_.graph(); }
    bool getShowFFT() const { return graph_.showFFT(); }

private:
    void updateTimeDisplays();
    // The partner of a linked time or offset tag (6 with 7, 10 with 11), or kNone.
    static int32_t linkedPartner(int32_t tag);
    void editPartner(vgui::CControl* control, bool begin);

    FilterGraphLink graph_;
    VellAdvancedOptionMenu* modeMenu_ = nullptr;
    BitmapTextParamDisp* timeLeftDisplay_ = nullptr;
    BitmapTextParamDisp* timeRightDisplay_ = nullptr;
};
