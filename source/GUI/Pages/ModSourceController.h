// The page of the modulation-source tabs: which envelope, LFO and curve page shows, the tabs'
// use counts and live values, dragging a tab onto a control, onto another tab (copy or swap) or
// out of the window as a MIDI file, the LFO tab layout, the macro name fields and the tabs' menus.
#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class ModSourceView;
class CBitmapTextEdit;

namespace vgui {
class CViewContainer;
}

class ModSourceController : public NorvaSubController
{
public:
    // Editor parameters of the page.
    static constexpr vst3::ParamID kFirstTabTag = 445000004;
    static constexpr vst3::ParamID kFirstLFOTabTag = 445000008;
    static constexpr vst3::ParamID kFirstMacroTabTag = 445000020;
    static constexpr vst3::ParamID kWheelTabTag = 445000028;
    static constexpr vst3::ParamID kFirstMacroNameTag = 445000033;
    static constexpr vst3::ParamID kPageID = 459000000;
    static constexpr vst3::ParamID kMainAreaID = 438000033;
    static constexpr vst3::ParamID kSynthLowerPageID = 462000001;
    static constexpr vst3::ParamID kShowMacrosID = 408000021;
    static constexpr vst3::ParamID kFirstLFOTypeID = 104000013;
    static constexpr vst3::ParamID kFirstMacroValueID = 7000000;

    ModSourceController(vgui::IController* parent, INorvaController* controller,
                        const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ModSourceController() override;

    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void animate() override;
    void resetModulationState() override { refreshTabs(); }
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    bool getHoverText(vgui::CControl* control) override;
    void beginControlDrag(vgui::CView* view, vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // The end of a tab's drag: a drag dropped nowhere shows the page it started from again.
    void dragEnded(vgui::DragOperation result);
    // While any source is dragged over the editor: the page of the dragged source shows as long as
    // the drag is outside the strip of its kind.
    void followDraggedSource(vgui::DragEventData data);

    void selectTab(ModSourceView* tab);
    void showSourcePage(int32_t source);
    void refreshSelections();
    bool isStripShowing();
    void updateUsageCounts();
    int32_t highestUsedLFO() const;
    void refreshMacroNameField(CBitmapTextEdit* field);
    void refreshTabs();
    std::optional<vgui::DragOperation> checkTabDrag(vgui::CView* view, vgui::DragEventData data, bool hover);

    // The macro entries of a context menu: init, copy and paste, each edit one undo step.
    static void addMacroContextMenuItems(NorvaSubController* page, vgui::COptionMenu* menu, int32_t macro);

    // Copies and swaps of envelopes, LFOs and macros (sources), each one undo step.
    static void copyEnv(UndoManager* undo, const DSPMessageSender* dsp, INorvaController* controller,
                        int32_t from, int32_t to, bool withModulations);
    static void copyLFO(ControllerContext& context, UndoManager* undo, const DSPMessageSender* dsp,
                        INorvaController* controller, int32_t from, int32_t to, bool withModulations);
    static void copyMacro(UndoManager* undo, const DSPMessageSender* dsp, INorvaController* controller,
                          int32_t from, int32_t to, bool withModulations);
    static void swapEnvs(UndoManager* undo, const DSPMessageSender* dsp, INorvaController* controller,
                         int32_t a, int32_t b);
    static void swapLFOs(ControllerContext& context, UndoManager* undo, const DSPMessageSender* dsp,
                         INorvaController* controller, int32_t a, int32_t b);
    static void swapMacros(UndoManager* undo, const DSPMessageSender* dsp, INorvaController* controller,
                           int32_t a, int32_t b);
    // Copies every slot whose main source is `from` into free slots with `to` as main source.
    static void copyModulations(const DSPMessageSender* dsp, INorvaController* controller, int32_t from,
                                int32_t to, std::vector<int32_t>& created);

    // Writes the shape of an LFO tab's curve-type LFO as a MIDI file into the renders folder and
    // drags it out of the frame; answers the file's path, empty when nothing was written.
    static std::string exportLFOAsMidi(ModSourceController* page, ModSourceView* tab);
    // "LFO2[1.4]250301120000.mid": the LFO's number, its rate text with '/' as '.', the local time.
    static std::string lfoMidiFileName(int32_t lfo, std::string rateText, const std::tm& localTime);

    const std::vector<ModSourceView*>& getTabs() const { return tabs_; }
    int32_t getVisibleLFOTabs() const { return visibleLFOTabs_; }
    int32_t getRestoreSourceAfterDrag() const { return restoreSourceAfterDrag_; }

private:
    class TabDragCallback;

    ModSourceView* tabWithTag(vst3::ParamID tag) const;
    void setupTab(ModSourceView* tab, const vgui::UIDescription* description);
    void updateSelectedFlags(int32_t first, int32_t last, int32_t selectedSource);
    void setTabValuesForSource(int32_t source);

    vgui::CViewContainer* clipPlayerMacroContainer_ = nullptr;
    vgui::CViewContainer* envDragArea_ = nullptr;
    vgui::CViewContainer* lfoDragArea_ = nullptr;
    vgui::CViewContainer* scalarCurveDragArea_ = nullptr;
    std::vector<ModSourceView*> tabs_;
    std::vector<const double*> liveValueSources_;
    int32_t visibleLFOTabs_ = 8;
    int32_t restoreSourceAfterDrag_ = -1;
    vgui::SharedPointer<TabDragCallback> dragCallback_;
};
