#pragma once

#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/FX/FilterGraphLink.h"

#include <cstdint>

class DistDisplay;
class VellOnOffButton;

// The page of a distortion module: the pre/post filter graph (a low/band/high morph, coloured by
// its place before or after the shaper), the transfer display fed with the mode, drive, stages,
// wet mix and input level and with the processor's X-Shaper curves, the buttons that open the
// curve editor on the two X-Shaper curves, the Overdrive's stages knob, the mode rocker, "Key
// Track" on the Freq knob and the Freq in hertz.
class FXDistortionController : public FXModuleSubController
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamDrive = 2;
    static constexpr int32_t kParamLPHP = 3;
    static constexpr int32_t kParamMode = 4;
    static constexpr int32_t kParamFreq = 5;
    static constexpr int32_t kParamBW = 6;
    static constexpr int32_t kParamPrePost = 7;
    static constexpr int32_t kParamLevelOut = 8;
    static constexpr int32_t kParamNumStages = 9;
    static constexpr int32_t kParamKeyTrack = 10;
    static constexpr int32_t kUIParamFilterGraph = 1002;
    static constexpr int32_t kUIParamRockerSwitch = 1003;
    static constexpr int32_t kUIParamOpenCurveEditorA = 1004;
    static constexpr int32_t kUIParamOpenCurveEditorB = 1005;
    static constexpr int32_t kUIParamShowFFT = 1006;
    static constexpr int32_t kXShaper = 11;
    static constexpr int32_t kXShaperAsym = 12;
    static constexpr int32_t kOverdrive = 16;
    // The curve-editor buttons' width.
    static constexpr double kButtonWidth = 32.;

    FXDistortionController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void notify(const VstMessage& message) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void adjustTooltipValueText(std::string& text, vst3::ParamID id) override;

    DelayDisplay* getGraph() const { return graph_.graph(); }
    DistDisplay* getTransferDisplay() const { return transferDisplay_; }
    vgui::CView* getPanel() const { return panel_; }

private:
    void pushMode();
    // The graph's filter on the module's rate, tuning and key tracking, with the morph of LPHP.
    void updateGraphFilter(double morph);

    FilterGraphLink graph_;
    vgui::CView* panel_ = nullptr;
    VellOnOffButton* curveEditorButtonA_ = nullptr;
    VellOnOffButton* curveEditorButtonB_ = nullptr;
    DistDisplay* transferDisplay_ = nullptr;
    vgui::CControl* stagesKnob_ = nullptr;
    vgui::CView* stagesBackground_ = nullptr;
};
