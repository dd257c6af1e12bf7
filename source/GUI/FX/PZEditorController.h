// The floating pole-zero editor: one panel for every pole-zero filter of the instrument (the two
// voice filters and each filter module of the three effect racks), opened by the open button of
// a filter page. It keeps a copy of the edited filter's four sets A-D, shows the selected one in
// its graph with the response of a private filter model and the filter's live spectrum, turns
// graph, gain, menu and preset edits into undoable steps that send the sets to the processor, and
// takes the processor's answers into its copy.
#pragma once

#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/FilterResponse.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

class FilterDisplay;
class FloatingPanelDrag;
class MenuData;
class PZEditorGraph;
class VellTextLabel;

namespace vgui {
class CViewContainer;
}

class PZEditorController : public NorvaSubController
{
public:
    using PZSets = std::array<VellFilterPZData, VellFilterPZData::kNumSets>;

    // The editor's own parameters.
    static constexpr int32_t kUIParamClose = 455000000;
    static constexpr int32_t kUIParamABCD = 455000001;
    static constexpr int32_t kUIParamGain = 455000002;
    static constexpr int32_t kUIParamPresetMenu = 455000003;
    // The preset menu's text in its box.
    static constexpr const char* kPresetMenuText = "Presets";
    // The pages whose change closes the editor.
    static constexpr int32_t kUIParamPage = 459000000;
    static constexpr int32_t kUIParamSynthUIUpperPage = 462000000;
    // The voice filter page's selector and open button, and the open button's template tag on
    // the effect filter pages.
    static constexpr int32_t kVoiceSelectedFilter = 410000000;
    static constexpr int32_t kVoiceOpenParam = 410000005;
    static constexpr int32_t kFXOpenTemplateTag = 1004;
    static constexpr int32_t kFXFilterParamBase = 418000000;
    static constexpr int32_t kFXFilterParamStride = 1000;
    // The private model's rate and the settings that give a set's own coefficients.
    static constexpr float kModelRate = 80000.f;
    static constexpr int32_t kPZFilterType = 103;
    static constexpr double kPanelInset = 25.;
    static constexpr int32_t kSectionMenuStyle = 512;
    static constexpr int32_t kMenuStyle = 1024;

    PZEditorController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~PZEditorController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    // The section-type menu on the graph's handles, "Copy From" and "Reset to default" on the set
    // selector; the base menu elsewhere.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    // The preset menu: "Multi" and "Single" submenus of preset files, "Default", "Save Preset...".
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;

    // Switches every open button off (which closes the editor).
    void closeAll();
    // The open buttons of the voice filter page and of every effect filter in the racks; closes
    // the editor when its effect filter is gone.
    void refreshOpenParams();
    // The section of a handle back to the default, as one step.
    void resetPoint(int32_t handle);
    // Applies a single preset file to the selected set, or a multi preset file to all four, as
    // one step; false (nothing applied) for a file of another kind or shape.
    bool loadSinglePreset(const std::string& path);
    bool loadMultiPreset(const std::string& path);
    void saveSinglePreset(int32_t set, const std::string& path);
    void saveMultiPreset(const std::string& path);

    // The spectra of two capture rings onto the display (channel 0, then 1).
    static void updateSpectrum(filter_response::SpectrumHistory& history, const float* ring0, int32_t write0,
                               const float* ring1, int32_t write1, float sampleRate, FilterDisplay* display);

    // Sent as one step: perform sends `after` as set `set` of the module, undo sends `before`.
    static void recordSetStep(UndoManager* undo, const DSPMessageSender* dsp, const char* moduleType,
                              int32_t moduleIndex, int32_t set, const VellFilterPZData& before,
                              const VellFilterPZData& after);
    static void sendSet(const DSPMessageSender* dsp, const char* moduleType, int32_t moduleIndex, int32_t set,
                        const VellFilterPZData& data);

    // State, for the page's owner and tests.
    int32_t selectedSet();
    const PZSets& getSets() const;
    // Whether every set of the edited filter came from the processor since it was opened.
    bool hasFreshSets() const;
    const char* getModuleType() const;
    int32_t getEditedModuleIndex() const;
    int32_t getActiveOpenParamID() const;
    const std::set<vst3::ParamID>& getOpenParamIDs() const;
    vgui::CViewContainer* getPanel() const;
    VellTextLabel* getTitleLabel() const;
    PZEditorGraph* getGraph() const;
    const FloatingPanelDrag& getPanelDrag() const;
    bool isResponseDirty() const;

private:
    struct Impl;
    void open(int32_t openParamID);
    void close();
    void showSelectedSet();
    void showGain(float gain);
    void sendSelected();
    MenuData* multiMenuData() const;
    vgui::COptionMenu* createSectionMenu(int32_t handle);
    vgui::COptionMenu* createSetMenu(vgui::CControl* selector);

    std::unique_ptr<Impl> impl_;
};
