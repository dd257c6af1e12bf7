#pragma once

#include "source/GUI/FX/FXModuleSubController.h"

// The hyper/dimension page: besides the hyper's mix-or-gain knob, the dimension stage has its own
// knob that its own editor switch turns between its wet mix and its output level.
class FXHyperController : public FXModuleSubController
{
public:
    static constexpr int32_t kParamDimEWet = 8;
    static constexpr int32_t kParamDimELevelOut = 9;
    static constexpr int32_t kUIParamMixOrGainDimE = 1002;

    FXHyperController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;

    vgui::CControl* getDimensionMixOrGainControl() const { return dimensionMixOrGainControl_; }

private:
    vgui::CControl* dimensionMixOrGainControl_ = nullptr;
};

// The bode shifter's page: "Retrig" on its shift knob.
class FXBodeController : public FXModuleSubController
{
public:
    static constexpr int32_t kParamShift = 3;
    static constexpr int32_t kParamRetrig = 13;

    FXBodeController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
};
