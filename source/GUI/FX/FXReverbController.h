#pragma once

#include "source/GUI/FX/FXModuleSubController.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <array>

class FXReverbFreqDisplay;
class VellAdvancedOptionMenu;
namespace vgui {
class CTextLabel;
}

// The reverb's page: the response of its two damping shelves ("LoHiPlot"), the room shape as a
// named menu that the wheel steps round (shown only while the type's rooms have a shape), a rocker
// that steps the reverb type, "BPM" on the pre-delay knob, and the captions of the knobs whose
// titles follow the type ("TypeTitle<tag>") written with the shown type's titles.
class FXReverbController : public FXModuleSubController, public VellOptionMenu::MouseWheelHandler
{
public:
    static constexpr int32_t kParamDelay = 3;
    static constexpr int32_t kParamFreq = 4;
    static constexpr int32_t kParamFeedback = 5;
    static constexpr int32_t kParamFreqB = 6;
    static constexpr int32_t kParamWidth = 7;
    static constexpr int32_t kParamMode = 9;
    static constexpr int32_t kParamPreDelay = 13;
    static constexpr int32_t kParamPreDelayBeatSync = 14;
    static constexpr int32_t kParamType = 15;
    static constexpr int32_t kUIParamRockerSwitch = 1002;
    // The type whose rooms have a shape.
    static constexpr int32_t kShapedType = 3;
    static constexpr std::array<const char*, 5> kShapeNames = {"Space", "Marble", "Rectangle", "Hexagon",
                                                               "Box"};
    // The knobs whose captions follow the type's titles.
    static constexpr std::array<int32_t, 3> kTypeTitledKnobs = {kParamDelay, kParamFeedback, kParamWidth};

    FXReverbController(vgui::IController* parent, INorvaController* controller, int32_t moduleId,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* createView(const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuWheel(VellOptionMenu* menu, int32_t direction) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    FXReverbFreqDisplay* getResponseView() const { return responseView_; }
    // The shape menu while the shown type has shaped rooms, else null (the box is hidden then).
    VellAdvancedOptionMenu* getShapeMenu() const { return shaped_ ? shapeBox_ : nullptr; }
    // The caption of a knob of kTypeTitledKnobs, or null.
    vgui::CTextLabel* getTypeTitleCaption(int32_t tag) const;
    // The shape chosen now: the nearest of the five to the mode's value.
    int32_t shapeIndex();

private:
    void updateResponse();
    void setShape(int32_t index);
    // Shows the shape box with the chosen shape's name while the shown type has shaped rooms, and
    // hides it otherwise.
    void updateShapeBox();
    // Writes the shown type's title of each type-titled knob into its caption, in the caption face
    // or, where the title is wider than the caption, the smaller one.
    void updateTypeTitles();

    FXReverbFreqDisplay* responseView_ = nullptr;
    VellAdvancedOptionMenu* shapeBox_ = nullptr;
    bool shaped_ = false;
    std::array<vgui::CTextLabel*, kTypeTitledKnobs.size()> typeTitleCaptions_{};
};
