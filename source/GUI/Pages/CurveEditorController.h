// The floating editor of the free-form curves that are not LFO shapes: the mod slots' main and aux
// curves, the wavetable oscillators' remap curves, the spectral oscillators' filter curves and the
// distortion effects' X-Shaper curves. One owner at a time, opened by its page's open button; every
// change of the curve goes to the processor as a whole curve and is one undo step.
#pragma once

#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/ModSlotController.h"
#include "source/GUI/Views/FloatingPanelDrag.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class LFODisplay;
class SpectralOverlay;
class VellAdvancedOptionMenu;
class VellTextLabel;

class CurveEditorController : public NorvaSubController, public vgui::IViewEventListener
{
public:
    static constexpr vst3::ParamID kCloseID = 409000000;
    static constexpr vst3::ParamID kGridID = 409000001;
    static constexpr vst3::ParamID kShapeMenuID = 409000002;
    static constexpr vst3::ParamID kContextMenuID = 409000003;
    static constexpr vst3::ParamID kPageID = 459000000;
    static constexpr vst3::ParamID kUpperPageID = 462000000;
    static constexpr double kBorder = 25.;

    // The open buttons of the owners.
    static vst3::ParamID remapOpenID(int32_t osc)
    {
        return 467000008 + 1000u * static_cast<vst3::ParamID>(osc);
    }
    static vst3::ParamID spectralOpenID(int32_t osc)
    {
        return 460000007 + 1000u * static_cast<vst3::ParamID>(osc);
    }
    static vst3::ParamID slotOpenID(int32_t slot, int32_t curve)
    {
        return 444000003 + 1000u * static_cast<vst3::ParamID>(slot) + static_cast<vst3::ParamID>(curve);
    }
    static vst3::ParamID xShaperOpenID(int32_t module, int32_t curve)
    {
        return 416000004 + 1000u * static_cast<vst3::ParamID>(module) + static_cast<vst3::ParamID>(curve);
    }

    CurveEditorController(vgui::IController* parent, INorvaController* controller,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~CurveEditorController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onViewWillDelete(vgui::CView* view) override;
    // The title label's events move the panel.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    void onOptionMenuPostPopup(vgui::COptionMenu* menu) override;

    // Every open button off: the editor closes.
    void closeAll();
    void refreshDistortionParams();
    // The curve back to the owner's default, as one undo step.
    void resetToDefault();
    // Loads the next (+1) or previous (-1) file of the curve files into the owner's curve.
    void stepShapeFile(int32_t step);
    // Asks for a file name and writes the owner's curve there as a shape file.
    void saveShape();

    const char* getModuleType() const { return moduleType_; }
    int32_t getModuleIndex() const { return moduleIndex_; }
    int32_t getShapeIndex() const { return shapeIndex_; }
    vst3::ParamID getActiveOpenParamID() const { return activeOpenParamID_; }
    std::string getTitle() const;
    vgui::CViewContainer* getPanel() const { return panel_; }
    LFODisplay* getDisplay() const { return display_; }
    SpectralOverlay* getOverlay() const { return overlay_; }
    vgui::CViewContainer* getModSlotControls() const { return modSlotControls_; }
    vgui::CViewContainer* getLFOControls() const { return lfoControls_; }
    ModSlotController* getModSlotController() const { return modSlotController_.get(); }
    const LFOCurveData& getSentCurve() const { return curve_; }

private:
    void closeEditor();
    // Which owner an open button stands for; false when none.
    bool identifyOwner(vst3::ParamID id);
    // The curve of the display's points (keeps the live points for a group move of a remap curve).
    bool readDisplay(LFOCurveData& out, bool groupMove) const;
    void sendCurve(const LFOCurveData& curve) const;
    void loadIntoDisplay(const LFOCurveData& curve);
    void applyGrid(double normalized);
    // The distortion's input level as markers over an X-Shaper curve (none for other owners).
    void updateInputMarkers();
    // Puts the spectrum overlay over the display once the display sits in its container.
    void ensureOverlay();
    // The spectra of what the edited spectral oscillator plays now.
    void updateOverlay();

    vgui::CViewContainer* panel_ = nullptr;
    VellTextLabel* titleLabel_ = nullptr;
    VellAdvancedOptionMenu* shapeMenu_ = nullptr;
    LFODisplay* display_ = nullptr;
    SpectralOverlay* overlay_ = nullptr;
    vgui::CViewContainer* lfoControls_ = nullptr;
    vgui::CViewContainer* modSlotControls_ = nullptr;
    vst3::IPtr<ModSlotController> modSlotController_;
    LFOCurveData curve_;
    LFOCurveData editSnapshot_;
    std::vector<vst3::ParamID> distortionOpenParamIDs_;
    const char* moduleType_ = nullptr;
    int32_t moduleIndex_ = -1;
    int32_t shapeIndex_ = -1;
    const LFOCurveData* liveCurve_ = nullptr;
    vst3::ParamID activeOpenParamID_ = kNoParamID;
    // A newly opened X-Shaper curve takes no edit before the processor's answer.
    bool awaitingCurve_ = false;
    FloatingPanelDrag panelDrag_;
    // The last 30 input levels of the edited distortion.
    std::array<float, 30> levelHistory_{};
    int32_t levelHistoryPos_ = 0;
    vgui::IRunLoopService* runLoop_;
};
