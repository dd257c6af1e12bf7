#pragma once

#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <string>

class FXRackController;
class VellAdvancedOptionMenu;
class VellVuMeter;

// The page of one effect module of an FX bus: tags 0-999 are the module's parameter indices,
// 1000-1999 the editor parameters of its instance. It switches one knob between the wet mix and the
// output level, feeds a pair of level meters, turns a bus with a loaded rack file into a
// customised one on every edit, lets an Alt-click on the enable switch set every module of the bus,
// offers "Swing" on the rate knob of the synced modulation effects and the module's preset menu.
// The per-effect pages derive from it.
class FXModuleSubController : public NorvaModuleSubController
{
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kEnableTag = 0;
    static constexpr int32_t kPresetMenuTag = 1000;
    static constexpr int32_t kMixOrGainTag = 1001;
    static constexpr int32_t kMaxModules = 32;
    // The meters show an amplitude of 0.01 as empty and 1 as full.
    static constexpr double kMeterFloor = 0.01;
    static constexpr double kMeterScale = 1.0101010;

    // The five tags are parameter indices of the module (kNone for none): the output level and
    // the wet mix the mix-or-gain knob switches between, the knob that gets "Swing", and the
    // beat-sync and swing parameters.
    FXModuleSubController(vgui::IController* parent, INorvaController* controller, const char* moduleTypeName,
                          int32_t moduleId, int32_t gainTag, int32_t mixTag, int32_t swingHostTag,
                          int32_t beatSyncTag, int32_t swingTag, const vgui::UIDescription* description,
                          vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;

    // An edit on the page: a bus that showed a loaded rack file shows "Custom" from now on.
    void markBusCustomised();

    // The meter value of a published level: max(sqrt(level) - 0.01, 0) / 0.99.
    static double meterValue(float level);
    // "User/Default.NorvaFX" in the type's preset folder: the state a new module of the type
    // starts from.
    static std::string defaultPresetPath(INorvaController* controller, int32_t fxType);

    const std::string& getModuleTypeName() const { return moduleTypeName_; }
    int32_t getModuleId() const { return moduleId_; }
    int32_t getBus() const { return moduleId_ / 100; }
    int32_t getPosition() const { return moduleId_ % 100; }
    int32_t getFXType() const { return fxType_; }
    int32_t getBandIndex() const { return bandIndex_; }
    FXRackController* getRackController() const { return rackController_; }
    // Set by the rack right after it made the page.
    void setRack(FXRackController* rack, int32_t bandIndex)
    {
        rackController_ = rack;
        bandIndex_ = bandIndex;
    }
    vgui::CControl* getMixOrGainControl() const { return mixOrGainControl_; }
    VellAdvancedOptionMenu* getPresetMenu() const { return presetMenu_; }

protected:
    // Every module position of the page's bus takes the clicked enable switch's value.
    void setWholeBusEnabled(vgui::CControl* control);

private:
    std::string moduleTypeName_;
    int32_t moduleId_;
    FXRackController* rackController_ = nullptr;
    int32_t bandIndex_ = -1;
    vgui::CControl* mixOrGainControl_ = nullptr;
    VellAdvancedOptionMenu* presetMenu_ = nullptr;
    VellVuMeter* meterLeft_ = nullptr;
    VellVuMeter* meterRight_ = nullptr;
    int32_t gainTag_;
    int32_t mixTag_;
    int32_t mixOrGainUITag_;
    int32_t swingHostTag_;
    int32_t beatSyncTag_;
    int32_t swingTag_;
    int32_t fxType_;
};
