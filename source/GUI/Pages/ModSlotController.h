// One row of the modulation matrix: the controls of one mod slot. The slot's routing is read from
// what the processor publishes and changed only by messages to it, each change one undo step.
#pragma once

#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <string>
#include <vector>

class ModSlotMiniCurve;
class ValueMeter;
class VellAdvancedOptionMenu;

namespace vgui {
class CKickButton;
}

class ModSlotController : public NorvaModuleSubController
{
public:
    // The row template's own tags (the slot's UI parameters 0..5).
    static constexpr int32_t kMainSourceMenuTag = 1000;
    static constexpr int32_t kAuxSourceMenuTag = 1001;
    static constexpr int32_t kDestinationMenuTag = 1002;
    static constexpr int32_t kOpenMainCurveEditTag = 1003;
    static constexpr int32_t kOpenAuxCurveEditTag = 1004;
    static constexpr int32_t kResetTag = 1005;
    // The smoothing tags that the smooth link joins.
    static constexpr int32_t kSmoothRiseTag = 11;
    static constexpr int32_t kSmoothFallTag = 12;
    static constexpr int32_t kSmoothLinkTag = 13;
    // What a meter shows while the slot has no destination (above the meter's range: blank).
    static constexpr float kBlankMeterValue = 10.f;

    ModSlotController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ModSlotController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    void onModMatrixChanged() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string transformHelpText(const std::string& text) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    // The name of a destination parameter: the macro knobs by number, else the parameter's title;
    // a dash without a parameter.
    static std::string getDestinationName(INorvaController* controller, vst3::ParamID id);
    // Rebuilds the destination menu from what the processor publishes now.
    void buildDestinationMenu(vgui::COptionMenu* menu);
    // A menu's choice: a new source, aux source or destination, by the menu's tag.
    void changeAttribute(vgui::COptionMenu* menu, int32_t value);
    // The slot's routing and parameters back to their defaults, with straight curves.
    void resetModSlot();
    // Switches the slot's free-form curve (0 main, 1 aux) on or off, as one undo step.
    void setEditableCurveEnabled(int32_t curve, bool enable);
    bool isSlotEmpty() const;
    int32_t getSlot() const { return getModuleIndex(); }
    ModSlotRouting routing() const;

    VellAdvancedOptionMenu* getSourceMenu() const { return sourceMenu_; }
    VellAdvancedOptionMenu* getAuxSourceMenu() const { return auxSourceMenu_; }
    VellAdvancedOptionMenu* getDestinationMenu() const { return destinationMenu_; }
    ModSlotMiniCurve* getCurveView(int32_t curve) const
    {
        return curve == 0 ? mainCurveView_ : auxCurveView_;
    }
    ValueMeter* getAmountMeter() const { return amountMeter_; }
    ValueMeter* getFinalMeter() const { return finalMeter_; }
    vgui::CKickButton* getResetButton() const { return resetButton_; }

private:
    // A parameter of the slot by its index 0..13.
    vst3::ParamID slotParam(int32_t index) const { return modSlotParamID(getSlot(), index); }
    double slotNormalized(int32_t index) const;
    double slotPlain(int32_t index) const;
    void bindCurveView(ModSlotMiniCurve* view, int32_t curve);
    void setCurveEditorOpen(int32_t curve, bool open);
    void resetCurveKnob(int32_t curve);
    void showResetButton();
    // The smoothing tag joined with this one while the link is on, else -1.
    int32_t linkedSmoothTag(int32_t tag) const;

    VellAdvancedOptionMenu* sourceMenu_ = nullptr;
    VellAdvancedOptionMenu* auxSourceMenu_ = nullptr;
    VellAdvancedOptionMenu* destinationMenu_ = nullptr;
    ModSlotMiniCurve* mainCurveView_ = nullptr;
    ModSlotMiniCurve* auxCurveView_ = nullptr;
    ValueMeter* amountMeter_ = nullptr;
    ValueMeter* finalMeter_ = nullptr;
    vgui::CKickButton* resetButton_ = nullptr;
};
