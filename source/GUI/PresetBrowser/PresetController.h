#pragma once

#include "sdk/gui/frame/FrameInterfaces.h"
#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/PresetBrowser/PresetSaveDialog.h"

#include <cstdint>
#include <string>

class CBitmapTextEdit;
class VellAdvancedOptionMenu;

// The preset bar at the top of the editor: the current preset's name (with " *" once edited) in
// the preset menu, which also picks a preset; its author and description fields; the rocker and
// Ctrl+Alt+Left/Right that step to the previous or next preset; and the save button, which opens
// the save dialog (or, Alt-clicked, overwrites the current preset file).
class PresetController : public NorvaSubController,
                         public vgui::IKeyboardHook,
                         public vgui::IViewEventListener
{
public:
    // The bar's parameters (the "MainUI" template's).
    static constexpr int32_t kPresetMenuTag = 438000000;
    static constexpr int32_t kPresetRockerTag = 438000001;
    static constexpr int32_t kSavePresetButtonTag = 438000003;
    static constexpr int32_t kPatchAuthorTag = 438000006;
    static constexpr int32_t kPatchDescriptionTag = 438000007;
    static constexpr int32_t kMainAreaTag = 438000033;
    static constexpr int32_t kPageTag = 459000000;
    // The clip player's preview clip (-1: previews play the default MIDI files).
    static constexpr int32_t kPreviewClipTag = 408000022;
    // Embedded content larger than this in one item cannot be embedded.
    static constexpr int64_t kMaxEmbedItemBytes = 64 * 1024 * 1024;
    // Megabytes of embedded content from which a save asks first.
    static constexpr int64_t kLargeEmbedMegabytes = 64;
    static constexpr const char* kNoPathTitle = "Error: no path";

    PresetController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~PresetController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    void onViewWillDelete(vgui::CView* view) override;

    // IKeyboardHook: Ctrl+Alt+Left and Right step through the presets.
    void onKeyboardEvent(vgui::KeyboardEvent& event, vgui::CFrame* frame) override;
    // IViewEventListener of the author field: Tab moves on to the description.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    // The save dialog's choice of embedding for content items of {byte count, already embedded}.
    static EmbedCheckbox embedCheckboxFor(const std::vector<std::pair<int64_t, bool>>& items);
    // The path with the extension "NorvaPreset" in place of its own (a dot in a folder name is
    // left alone).
    static std::string withPresetExtension(const std::string& path);

    VellAdvancedOptionMenu* getPresetMenu() const { return presetMenu_; }
    CBitmapTextEdit* getAuthorField() const { return authorField_; }
    CBitmapTextEdit* getDescriptionField() const { return descriptionField_; }

    // Steps to the next (+1) or previous (-1) preset.
    void selectNextPreset(int direction);
    // The save dialog's outcome, with the bytes of audio the sound refers to: embedding 64 MB or
    // more (rounded) asks first.
    void onSaveChosen(const std::string& path, PresetContentDisposition disposition, int32_t previewIndex,
                      int64_t embeddedBytes);

private:
    void savePreset(vgui::CFrame* frame);
    void writePresetFile(const std::string& path, PresetContentDisposition disposition, int32_t previewIndex);
    void updatePresetNameDisplay();
    void showMenuTitle(const std::string& text);
    void updateAuthorField();
    // The folder the save dialog starts in (made when missing).
    std::string saveStartFolder() const;
    bool presetBrowserShowing();
    bool isPresetsListFile(const std::string& path) const;

    VellAdvancedOptionMenu* presetMenu_ = nullptr;
    CBitmapTextEdit* authorField_ = nullptr;
    CBitmapTextEdit* descriptionField_ = nullptr;
};
