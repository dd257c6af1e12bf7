#pragma once

#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/FilterResponse.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BitmapTextParamDisp;
class FilterDisplay;
class MenuData;
class VellAdvancedOptionMenu;
class VellKickButton;
class VellOptionMenu;

// The page of the two voice filters: one "VoiceFilter" module at a time, picked by a two-half
// selector. It binds the knobs and menus to the shown filter, keeps the grouped type menu, feeds
// the response display (computed by a private filter module), the live spectrum of the filter's
// output and the pole-zero type's XY handle, turns the display's gestures into edits, swaps or
// copies filters dragged from one half of the selector onto the other, and offers init, copy and
// paste of a whole filter and the pole-zero presets. Its static operations serve the effect
// filter page as well.
class FilterController : public NorvaModuleSubController, public vgui::IViewEventListener
{
public:
    using PZSets = std::array<VellFilterPZData, VellFilterPZData::kNumSets>;

    // The editor parameters of the page: kUIParamBase + index.
    static constexpr int32_t kUIParamBase = 410000000;
    static constexpr int32_t kUIParamSelectedFilter = kUIParamBase + 0;
    static constexpr int32_t kUIParamRockerSwitch = kUIParamBase + 1;
    static constexpr int32_t kUIParamVarLabel = kUIParamBase + 2;
    static constexpr int32_t kUIParamEnable1 = kUIParamBase + 3;
    static constexpr int32_t kUIParamEnable2 = kUIParamBase + 4;
    static constexpr int32_t kUIParamOpenPZEditor = kUIParamBase + 5;
    static constexpr int32_t kUIParamPZPresetMenu = kUIParamBase + 6;
    static constexpr int32_t kUIParamMixOrGain = kUIParamBase + 7;
    static constexpr int32_t kUIParamFilterViewMode = kUIParamBase + 8;
    // The enable parameter of voice filter 1 and 2.
    static constexpr vst3::ParamID kEnableFilter1 = 2000000;
    static constexpr vst3::ParamID kEnableFilter2 = 2001000;
    static constexpr int32_t kPZType = 103;
    static constexpr double kMaxCutoffPitch = 1.06875;
    static constexpr int32_t kMenuStyle = 1024;
    static constexpr const char* kModuleType = "VoiceFilter";

    FilterController(vgui::IController* parent, INorvaController* controller, int32_t moduleIndex,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~FilterController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void notify(const VstMessage& message) override;
    void onViewWillDelete(vgui::CView* view) override;
    // The display's menu; "Clean Mode" on the drive knob; init, copy and paste on the enable
    // controls and the selector. The type menu has none.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    // A filter dragged from one half of the selector onto the other: swap, or with Alt copy (with
    // Shift too, with its modulation); modulation sources dropped on the XY handle.
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // The cutoff's frequency while the engine plays and the cutoff moves with key or modulation.
    void adjustTooltipValueText(std::string& text, vst3::ParamID id) override;
    // IViewEventListener: the selector's presses and drags.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    // The pole-zero preset menu: "Default", the preset files, "Save Preset...".
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    // Applies a pole-zero preset file as one undo step: its sets, the others at their defaults.
    // False (nothing applied) for a file that is not one, or holds more than four sets.
    bool loadPZPreset(const std::string& path);
    // Writes the four sets as a pole-zero preset file, which becomes the current preset.
    void savePZPreset(const std::string& path);

    // Swaps the two filters: their states, their routing slots, and the mod slots that read or
    // reach them. Its own inverse.
    void swapFilters();

    // --- Operations shared with the effect filter page ------------------------------------------
    // Fills the type menu: the five groups as submenus, each entry tagged with its type.
    static void buildTypeMenu(VellOptionMenu* menu);
    // The menu shows the type of a normalised type value and checks its entry.
    static void showTypeName(VellOptionMenu* menu, double normalizedType);
    // The Var knob's label for a normalised type value, in upper case.
    static void showVarLabel(BitmapTextParamDisp* label, double normalizedType);
    // The knob record of a page's filter as the engine runs it: modulated values, the cutoff as a
    // pitch with the key-track offset of the voice filters.
    static FilterKnobs buildFilterKnobs(NorvaModuleSubController* page);
    // A page's new display: it takes XY sources from the page, and the page listens to the
    // parameters it shows and pushes their values (viewModeTag: the page's display-mode parameter).
    static void filterDisplayCreated(NorvaModuleSubController* page, FilterDisplay* display,
                                     int32_t viewModeTag);
    // A modulation source dropped on the display's X, Y or X-and-Y zone (the last as one undo
    // step), followed by the source's page. False, with nothing done, outside those zones.
    static bool dropOnFilterDisplay(NorvaSubController* page, FilterDisplay* display, UndoManager* undo,
                                    vgui::DragEventData data);
    // The pole-zero preset menu: "Default" first, the preset files, "Save Preset..." last; on an
    // effect page the files are unchecked and a separator comes before "Save Preset...".
    static void populatePZPresetMenu(vgui::COptionMenu* menu, MenuData* data, bool effectPage);
    // Reads a multi pole-zero preset file: its sets, the rest at their defaults. False (sets
    // untouched) for a file that is not one, or holds more than four sets or a malformed one.
    static bool readPZPresetFile(const std::string& path, PZSets& sets);
    static void writePZPresetFile(INorvaController* controller, const std::string& path, const PZSets& sets);
    static constexpr const char* kDefaultPZTitle = "Default";
    static constexpr const char* kSavePZTitle = "Save Preset...";
    // A parameter change the display shows; viewModeTag is the page's display-mode parameter.
    static void onDisplayParamChanged(FilterDisplay* display, int32_t tag, double normalized,
                                      vst3::Parameter* parameter, int32_t viewModeTag);
    // Display gestures: cutoff and resonance, the XY handle (one edit each), the display mode.
    static void displayBeginEdit(NorvaModuleSubController* page, FilterDisplay* display);
    static void displayValueChanged(NorvaModuleSubController* page, FilterDisplay* display,
                                    int32_t viewModeTag);
    static void displayEndEdit(NorvaModuleSubController* page, FilterDisplay* display);
    // The XY handle's modulation ranges from the mod slots that reach X and Y.
    static void updateXYModRanges(NorvaModuleSubController* page, FilterDisplay* display);
    // Applies four new pole-zero sets as one undo step (four "FilterPZs" messages); undo sends
    // the old ones. The step is recorded even when the sets are equal.
    // The filter `source` as it is now (with its modulation: the mod slots that reach it), as a
    // function that pastes it onto a filter index.
    static std::function<void(int32_t)> makeClipboardLambda(INorvaController* controller,
                                                            const DSPMessageSender* dsp, int32_t source,
                                                            bool withMods);
    // The display's menu: the modulation sources of X and Y over the handle, else the modes.
    static vgui::COptionMenu* filterDisplayCreateContextMenu(NorvaModuleSubController* page,
                                                             FilterDisplay* display,
                                                             const vgui::CPoint& where, int32_t viewModeTag);
    static void setPZs(UndoManager* undo, const DSPMessageSender* dsp, const char* moduleType,
                       int32_t moduleIndex, PZSets oldSets, PZSets newSets);
    // The processor's answer "FilterPZs" for one set of the module: its index and contents (164
    // bytes, brought into range). False for another message or module, a set outside 0..3 or
    // other data.
    static bool readPZAnswer(const VstMessage& message, const char* moduleType, int32_t moduleIndex,
                             int32_t& set, VellFilterPZData& received);

    FilterDisplay* getDisplay() const { return display_; }
    const PZSets& getPZSets() const { return pzSets_; }
    bool isPZType() const { return isPZType_; }
    const FilterKnobs& getLastKnobs() const { return lastKnobs_; }
    VellFilter& getDisplayFilter() { return *displayFilter_; }

private:
    // Performs an action on filter `target` as one undo step that restores the filter (and with
    // withMods the whole mod matrix).
    void withUndo(int32_t target, bool withMods, std::function<void()> action);
    void bindSelector(vgui::CControl* selector);
    // The filter of the selector's half under a point (0 left, 1 right).
    int32_t selectorHalfAt(const vgui::CPoint& where) const;
    MenuData* pzPresetData() const;
    void showPZPresetName();
    void showType();
    void showEnableState();
    void showSpectrum();

    FilterDisplay* display_ = nullptr;
    vgui::CControl* selector_ = nullptr;
    vgui::CPoint dragStart_;
    VellOptionMenu* typeMenu_ = nullptr;
    BitmapTextParamDisp* varLabel_ = nullptr;
    vgui::CControl* pzEditorButton_ = nullptr;
    VellAdvancedOptionMenu* pzPresetMenu_ = nullptr;
    VellKickButton* enableButton_ = nullptr;
    vgui::CControl* mixOrGainControl_ = nullptr;
    bool isPZType_ = false;
    FilterKnobs lastKnobs_{};
    std::unique_ptr<VellFilter> displayFilter_;
    PZSets pzSets_{};
    bool responseDirty_ = true;
    filter_response::SpectrumHistory spectrumHistory_;
};
