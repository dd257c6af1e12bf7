#pragma once

#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <string>

class CBitmapTextEdit;
class VellAdvancedOptionMenu;

// The fifth upper synth page: the quality (oversampling) with its lock, the tuning with its name,
// menu and lock, the build and date texts and the preferences.
class GlobalPageController : public NorvaSubController
{
public:
    static constexpr vst3::ParamID kLoadTuningID = 430000004;
    static constexpr vst3::ParamID kTuningNameID = 430000005;
    static constexpr vst3::ParamID kTuningMenuID = 430000006;
    static constexpr vst3::ParamID kLockTuningID = 430000007;
    static constexpr vst3::ParamID kLockOversamplingID = 430000008;
    static constexpr vst3::ParamID kBuildTextID = 430000015;
    static constexpr vst3::ParamID kDateTextID = 430000016;
    static constexpr vst3::ParamID kOversamplingID = 100000022;
    static constexpr vst3::ParamID kGlobalTuningID = 100000023;
    static constexpr int32_t kEnableMTSESPTag = 30;
    static constexpr int32_t kMTSESPNoteOnOnlyTag = 31;
    static constexpr vst3::ParamID kFirstPreferenceID = 471000000;
    static constexpr vst3::ParamID kLastPreferenceID = 499999999;
    static constexpr const char* kBuildDate = "25-05-23_b41633f";
    static constexpr double kWheelScrollPixels = 60.;

    GlobalPageController(vgui::IController* parent, INorvaController* controller,
                         const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    // The version and the plug-in format (0 " aax", 1 " AU", any other " vst").
    static std::string buildText(int32_t pluginFormat);
    // The processor's tuning name ("" before the connection).
    std::string tuningName() const;

private:
    void runTuningSelector(vgui::CFrame* frame);

    // The tuning menu over the name field says when no tuning is loaded.
    void showTuningName();

    CBitmapTextEdit* tuningNameField_ = nullptr;
    VellAdvancedOptionMenu* tuningMenu_ = nullptr;
};
