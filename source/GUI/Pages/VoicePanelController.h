#pragma once

#include "source/GUI/NorvaSubController.h"

#include <map>
#include <string>

class BitmapTextParamDisp;
class VellAdvancedOptionMenu;
class VoiceModButtons;
class VoiceModDisplay;

// The page of the "VoicePanel" module: the eight bars show one per-voice row of the module's
// parameters and edit it (one host gesture per touched bar), the voice buttons and the bars follow
// the voice the engine started last, and the panel's settings load and save as style files, a
// load being one undo step.
class VoicePanelController : public NorvaModuleSubController
{
public:
    static constexpr int32_t kStyleMenuTag = 464000000;
    static constexpr int32_t kSaveStyleButtonTag = 464000001;
    static constexpr int32_t kSelectedModulatorTag = 464000002;
    static constexpr int32_t kNumModuleParams = 62;
    static constexpr int32_t kNumRows = 6;
    static constexpr int32_t kRandomOscDetune = 0;
    static constexpr int32_t kScalingLfoTime = 59;
    static constexpr int32_t kScalingLfoTimeSnap = 60;
    static constexpr int32_t kRandomOscDetune10x = 61;
    // The parameter of voice 1 of each row of the selector: pan, detune, filter cutoff, envelope
    // time, modulation 1, modulation 2.
    static constexpr int32_t kFirstVoiceParams[kNumRows] = {10, 18, 34, 26, 42, 50};
    static constexpr const char* kStyleFileType = "NorvaStyle";

    VoicePanelController(vgui::IController* parent, INorvaController* controller,
                         const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~VoicePanelController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    // Loads a style file as one undo step; undoing loads the previous file, or restores the panel
    // as it is now when there was none (or it can no longer be loaded).
    void loadDataFromFile(const std::string& path, const std::string& previousPath);
    // Writes the panel as a style file, which becomes the current style.
    void saveStyleFile(const std::string& path);

    int32_t getSelectedRow() const { return selectedRow_; }
    int32_t getFirstVoiceParam() const { return firstVoiceParam_; }
    VoiceModDisplay* getVoiceDisplay() const { return voiceDisplay_; }
    VoiceModButtons* getVoiceButtons() const { return voiceButtons_; }

private:
    // The engine's voice of the stack, 0 without the processor's data.
    int32_t engineVoice() const;
    void fillDisplay();
    void showStyleName();
    void setSnapMode();

    int32_t selectedRow_ = 0;
    int32_t firstVoiceParam_ = kFirstVoiceParams[0];
    // Voice → its value when the running drag first changed it.
    std::map<int32_t, double> editingVoices_;
    VellAdvancedOptionMenu* styleMenu_ = nullptr;
    VoiceModButtons* voiceButtons_ = nullptr;
    VoiceModDisplay* voiceDisplay_ = nullptr;
    BitmapTextParamDisp* lfoScalingDisplay_ = nullptr;
    // The style name the style menu shows.
    std::string shownStyleName_;
};
