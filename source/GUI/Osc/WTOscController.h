#pragma once

#include "source/GUI/Osc/WarpOscController.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <array>
#include <cstdint>
#include <vector>

class VellKickButton;
class VellOnOffButton;
class WavetableDropTarget;
class WTDisplay;
class WTDisplay2D;
class WTDisplay3D;
class WTImportPanel;
class WTPhaseEdit;

// The page of a main oscillator slot playing its wavetable: the table's content menu with the
// save and embed buttons, the overview (the 2-D cycle or the 3-D stack, switched by a UI
// parameter) at the modulated table position with the warps drawn, the start phase controls with
// the per-voice phase editor, the remap and editor buttons, and the imports: files dropped on the
// overview's overlay or on the import panel, and an LFO dropped with Alt into the current frame.
class WTOscController : public WarpOscController<WTOscState>
{
public:
    // Tags of the wavetable block.
    static constexpr int32_t kTablePosTag = WTOscState::kParamTablePos;
    static constexpr int32_t kInitialPhaseTag = WTOscState::kParamInitialPhase;
    static constexpr int32_t kRandomPhaseTag = WTOscState::kParamRandomPhase;
    static constexpr int32_t kPhaseMemoryTag = WTOscState::kParamPhaseMemory;
    static constexpr int32_t kXfadeModeTag = WTOscState::kParamXfadeMode;
    static constexpr int32_t kPhaseLegatoTag = WTOscState::kParamPhaseLegato;
    static constexpr int32_t kWrapPhaseTag = WTOscState::kParamWrapPhase;
    // The page's UI parameters.
    static constexpr int32_t kTableMenuTag = 1000;
    static constexpr int32_t kTableRockerTag = 1001;
    static constexpr int32_t kSaveTag = 1002;
    static constexpr int32_t kOverviewTag = 1003;
    static constexpr int32_t kOpenRemapEditTag = 1008;
    static constexpr int32_t kOpenEditorTag = 1009;
    static constexpr int32_t kTablePosUITag = 1010;
    static constexpr int32_t kOpenPhaseEditTag = 1011;
    // Parameters of the editor and the processor the page sets.
    static constexpr vst3::ParamID kFocusOscId = 465000035;
    static constexpr vst3::ParamID kEditorPageId = 459000000;
    static constexpr vst3::ParamID kN1CompatibilityId = 100000026;
    static constexpr int32_t kOscUnisonIndex = 24;
    static constexpr int32_t kOscTypeIndex = 33;
    // The edit actions and load types of the imports.
    static constexpr int32_t kResetToOneFrame = 1008;
    static constexpr int32_t kAppendFrame = 1009;
    static constexpr int32_t kSingleTableLoad = 7;

    WTOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                    const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~WTOscController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string transformHelpText(const std::string& text) override { return substituteModuleLetter(text); }
    void onFileDragEnter(vgui::IDataPackage* drag) override;
    void onFileDragLeave() override;
    bool isContentEmbeddable() const override;
    bool isContentCustom() const override;
    bool isContentEmbedded() const override;
    bool checkContentFiles(bool embed) override;
    void createContentLabel() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    void onDragLeave(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    // Every "?" becomes the letter of the page's oscillator.
    std::string substituteModuleLetter(std::string text) const;
    // Brings the overview up to date: position, warps, interpolation, frames and remap curve.
    void updateOverview();
    // The frame an LFO dropped on the overview replaces.
    int32_t getCurrentFrame() const { return currentFrame_; }
    WTDisplay* getOverview() const { return overviewDisplay_; }
    WTPhaseEdit* getPhaseEdit() const { return phaseEdit_; }
    WTImportPanel* getImportPanel() const { return importPanel_; }
    WavetableDropTarget* getDropOverlay() const { return dropOverlay_; }
    vgui::CControl* getSaveButton() const;
    vgui::CControl* getRemapButton() const;

private:
    // The slot's table as the processor publishes it (null before the processor is connected).
    const WTOscState* table() const;
    WTOscState::DisplayInfo* displayInfo() const;
    int32_t warpMode(int32_t menuTag);
    bool isOverview(const vgui::CView* view) const;
    // The page's answer for a drag over one of its views.
    vgui::DragOperation dragOperationFor(vgui::CView* view, vgui::DragEventData data);
    bool dropsLFO(vgui::DragEventData data) const;
    void dropLFO(int32_t source);
    bool dropFilesOnOverlay(vgui::DragEventData data);
    bool dropOnImportPanel(vgui::DragEventData data);
    void saveTable(vgui::CFrame* frame);
    void sendPhases(const std::vector<double>& phases, bool changeMode) const;
    std::vector<double> editorPhases() const;
    void leavePerVoice(vgui::CControl* control);
    void setVisible(int32_t tag, bool visible);
    // Runs a function right after the event being handled (at once without a frame).
    void afterEvent(vgui::CControl* control, std::function<void()> function);

    VellKickButton* saveButton_ = nullptr;
    WTImportPanel* importPanel_ = nullptr;
    WavetableDropTarget* dropOverlay_ = nullptr;
    WTDisplay2D* display2D_ = nullptr;
    WTDisplay3D* display3D_ = nullptr;
    WTDisplay* overviewDisplay_ = nullptr;
    VellOnOffButton* remapButton_ = nullptr;
    vgui::CView* remapCaption_ = nullptr;
    VellOnOffButton* phaseEditButton_ = nullptr;
    // The captions of the phase editor and remap switches, shown while their switch is.
    vgui::CView* phaseEditCaption_ = nullptr;
    WTPhaseEdit* phaseEdit_ = nullptr;
    vgui::CControl* phaseMemoryControl_ = nullptr;
    bool remapDirty_ = true;
    int32_t currentFrame_ = 0;
    std::vector<double> phasesBeforeEdit_;
    vgui::DragOperation lastDragOperation_ = vgui::DragOperation::None;
    // What the overview showed last: the table's version and frame count, and the view.
    int32_t shownVersion_ = -1;
    int32_t shownFrames_ = -1;
    const WTDisplay* shownDisplay_ = nullptr;
    std::array<uint64_t, 4> shownFlags_{};
};
