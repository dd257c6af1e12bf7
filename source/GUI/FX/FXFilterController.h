#pragma once

#include "source/DSP/Filters/VellFilter.h"
#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/Pages/FilterController.h"
#include "source/GUI/Views/FilterResponse.h"

#include <cstdint>
#include <memory>
#include <string>

class BitmapTextParamDisp;
class FilterDisplay;
class MenuData;
class VellAdvancedOptionMenu;
class VellOptionMenu;

// The page of a filter module of an FX rack: the voice filter page's response display, type
// menu, rocker, extra-knob label and pole-zero controls through the filter page's shared
// operations, bound to one effect module. It keeps the display on the modulated knobs (and at
// least every 11th tick), asks the processor for the pole-zero sets while the type is the
// pole-zero one, offers the multi pole-zero presets, takes modulation sources dropped on the XY
// handle, "Key Track" and "Clean Mode" on the Freq and Drive knobs and shows the Freq in hertz.
class FXFilterController : public FXModuleSubController
{
public:
    using PZSets = FilterController::PZSets;

    static constexpr int32_t kParamType = VellFilter::kParamType;
    static constexpr int32_t kParamFreq = VellFilter::kParamFreq;
    static constexpr int32_t kParamDrive = VellFilter::kParamDrive;
    static constexpr int32_t kParamKeyTrack = VellFilter::kParamKeyTrack;
    static constexpr int32_t kParamPad = VellFilter::kParamPad;
    static constexpr int32_t kUIParamRockerSwitch = 1002;
    static constexpr int32_t kUIParamOpenPZEditor = 1004;
    static constexpr int32_t kUIParamPZPresetMenu = 1005;
    // The pole-zero preset menu's text in its box.
    static constexpr const char* kPZPresetMenuText = "PZ Presets";
    static constexpr int32_t kUIParamFilterViewMode = 1006;
    // Refresh ticks after which the display recomputes even when nothing changed.
    static constexpr int32_t kRefreshTicks = 10;
    static constexpr const char* kModuleType = "FXFilter";

    FXFilterController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FXFilterController() override;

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
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    void adjustTooltipValueText(std::string& text, vst3::ParamID id) override;

    // Applies a multi pole-zero preset file as one undo step; false (nothing applied) for a file
    // that is not one.
    bool loadPZPreset(const std::string& path);
    void savePZPreset(const std::string& path);

    FilterDisplay* getDisplay() const { return filterDisplay_; }
    bool isPZType() const { return isPZType_; }
    // The four pole-zero sets last received from the processor.
    PZSets getPZSets() const;
    const FilterKnobs& getCachedKnobs() const { return cachedKnobs_; }
    int32_t getRefreshCount() const { return refreshCount_; }
    VellFilter& getDisplayFilter() { return *displayFilter_; }

private:
    MenuData* pzPresetData() const;
    void requestPZSets();
    void showSpectrum();
    void pushTypeValue();

    FilterDisplay* filterDisplay_ = nullptr;
    VellOptionMenu* typeMenu_ = nullptr;
    BitmapTextParamDisp* varLabel_ = nullptr;
    vgui::CControl* pzEditorButton_ = nullptr;
    VellAdvancedOptionMenu* pzPresetMenu_ = nullptr;
    std::unique_ptr<VellFilter> displayFilter_;
    int32_t refreshCount_ = 0;
    FilterKnobs cachedKnobs_;
    bool isPZType_ = false;
    filter_response::SpectrumHistory spectrumHistory_;
};
