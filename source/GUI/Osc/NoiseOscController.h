#pragma once

#include "source/GUI/Osc/OscTypeController.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

class SampleDisplay;

// The page of the noise oscillator (slot 3): the noise menu with its colours (and "Audio In" in
// the effect), the rocker through the files and colours, the label, the waveform of a sample
// source with its play position, "Enable Pitch Tracking", sound files and LFO shapes dropped on
// the menu or the waveform; every change of source is one undo step.
class NoiseOscController : public OscTypeController
{
public:
    static constexpr vst3::ParamID kNoiseMenuId = 451000000;
    static constexpr vst3::ParamID kNoiseRockerId = 451000001;
    static constexpr int32_t kColorTag = 0;
    static constexpr int32_t kNoiseTypeTag = 5;
    static constexpr int32_t kNumNoiseTypes = 5;
    static constexpr int32_t kFirstLFOSource = 6;
    static constexpr int32_t kLastLFOSource = 15;
    static constexpr uint64_t kMaxEmbedBytes = 67108864;

    NoiseOscController(vgui::IController* parent, INorvaController* controller, int32_t slot,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string getParamHintText(vgui::CControl* control) override;
    bool isContentEmbeddable() const override;
    bool isContentCustom() const override;
    bool isContentEmbedded() const override;
    bool checkContentFiles(bool embed) override;
    void createContentLabel() override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;

    // The current source type: 0 sample, 1 White, 2 Pink, 3 Brown, 4 Geiger.
    int32_t noiseType() const;
    void setNoiseTypeWithUndo(int32_t type);
    // Renders LFO `lfo` (0-9) into the noise as one undo step.
    void loadFromLFO(int32_t lfo, bool initParams, const std::string& previousPath);
    // The path an undo of a change of source reloads.
    std::string currentNoisePath() const;
    SampleDisplay* getWaveform() const { return waveform_; }

private:
    bool takesDrops(vgui::CView* view) const;
    std::function<void()> reloadLambda(const std::string& path);
    // The step of the rocker: false when the base steps through the files.
    bool stepRocker(int32_t direction);

    NoiseOscState::DisplayInfo* display_ = nullptr;
    vst3::ParamID typeId_ = kNoParamID;
    SampleDisplay* waveform_ = nullptr;
    vgui::DragOperation dragAnswer_ = vgui::DragOperation::None;
    std::string shownName_;
    // What the noise menu shows as its title.
    std::string title_;
};
