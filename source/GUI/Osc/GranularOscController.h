#pragma once

// The page of a main oscillator slot playing a sample as grains ("GranularOsc"): the X/Y sample
// page with the grains the display voice plays drawn over the sample, the grain window (shape menu
// and rocker, the window editors and their settings panel, the skew displays dimmed for shapes
// without skew), the mode items of the Density, Grain Length and Rand Dir menus, the granular Y
// axis table and modulation drops on the window editor.
#include "source/GUI/Osc/GranularDisplay.h"
#include "source/GUI/Osc/XYSampleBasedOscController.h"
#include "source/Modules/Wavetable/GranularOscState.h"
#include "sdk/gui/views/IViewListener.h"

class BitmapTextParamDisp;
class GranularWindowControl;
class MiniGranularWindowControl;
class VellAdvancedOptionMenu;

class GranularOscController
    : public XYSampleBasedOscController<GranularOscState, GranularDisplay, GranularOscState::YAxisAssignment>,
      public vgui::IViewEventListener
{
public:
    // Tags of the type block.
    static constexpr int32_t kDensityTag = GranularOscState::kParamDensity;
    static constexpr int32_t kGrainLengthTag = GranularOscState::kParamGrainLength;
    static constexpr int32_t kGrainReverseTag = GranularOscState::kParamGrainReverse;
    static constexpr int32_t kWindowAmountTag = GranularOscState::kParamWindowParam;
    static constexpr int32_t kWindowSkewTag = GranularOscState::kParamWindowSkew;
    static constexpr int32_t kWindowShapeTag = GranularOscState::kParamWindowShape;
    static constexpr int32_t kRandomDirTag = GranularOscState::kParamRandomDir;
    static constexpr int32_t kRandomSkewTag = GranularOscState::kParamRandomWindowSkew;
    static constexpr int32_t kLengthModeTag = GranularOscState::kParamLengthMode;
    static constexpr int32_t kDensityModeTag = GranularOscState::kParamDensityMode;
    static constexpr int32_t kMaxGrainsTag = GranularOscState::kParamMaxNumGrains;
    static constexpr int32_t kYAxisTag = GranularOscState::kParamYAxisAssignment;
    // Tags of the page's template.
    static constexpr int32_t kSampleRockerTag = 1001;
    static constexpr int32_t kShowXYTag = 1007;
    static constexpr int32_t kWindowShapeRockerTag = 1008;
    static constexpr int32_t kShowWindowSettingsTag = 1009;
    static constexpr int32_t kNumWindowShapes = 10;
    // The first shape without skew ("Trapezoid").
    static constexpr int32_t kFirstUnskewedShape = 7;

    GranularOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~GranularOscController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    void animate() override;
    int32_t getTagForControl(vgui::CControl* control) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    vst3::ParamID getYAxisParamIdForAssignment(int32_t assignment) const override;
    bool isContentCustom() const override { return false; }
    void createContentLabel() override;
    double getLiveStartPosition() const override;
    void refreshDisplayFromSample() override;

    // Dims a skew display for the shapes without skew: no mouse, half alpha.
    void updateSkewDisplayEnabled(BitmapTextParamDisp* display);

    GranularWindowControl* getMainWindowEditor() const { return mainWindowEditor_; }
    MiniGranularWindowControl* getMiniWindowEditor() const { return miniWindowEditor_; }
    vgui::CViewContainer* getWindowSettingsPanel() const { return windowSettingsPanel_; }
    BitmapTextParamDisp* getWindowSkewDisplay() const { return windowSkewDisplay_; }
    BitmapTextParamDisp* getRandomSkewDisplay() const { return randomSkewDisplay_; }
    const GranularOscState* getGranularState() const { return granularState_; }

private:
    int32_t windowShape();
    bool isSkewDrag(vgui::CControl* control) const;
    // The mode item of a menu: the parameter set to the plain value in one gesture.
    vgui::CMenuItem* addModeItem(vgui::COptionMenu* menu, const char* title, int32_t tag, int32_t mode,
                                 int32_t position, bool enabled);
    void addGrainLengthItems(vgui::COptionMenu* menu);
    void addDensityItems(vgui::COptionMenu* menu);
    // The "BPM Sync" test of a mode parameter.
    bool isBPMMode(int32_t tag);
    void setEditorsShape(int32_t shape);
    void setEditorsSkew(double skew);

    GranularOscState* granularState_ = nullptr;
    vst3::ParamID loopModeId_ = kNoParamID;
    VellAdvancedOptionMenu* windowShapeMenu_ = nullptr;
    GranularWindowControl* mainWindowEditor_ = nullptr;
    MiniGranularWindowControl* miniWindowEditor_ = nullptr;
    vgui::CViewContainer* windowSettingsPanel_ = nullptr;
    BitmapTextParamDisp* windowSkewDisplay_ = nullptr;
    BitmapTextParamDisp* randomSkewDisplay_ = nullptr;
    // The editor the page listens to, kept apart from the registered slot, which the view's deletion
    // clears first.
    GranularWindowControl* listenedEditor_ = nullptr;
};
