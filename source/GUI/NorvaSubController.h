#pragma once

#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CView.h"
#include "source/Controller/INorvaController.h"
#include "source/GUI/VellSubController.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class DSPMessageSender;
class MyCToolTip;
class NorvaController;
class UndoManager;
struct ControllerContext;

namespace vgui {
class CFrame;
}

// One mod slot whose destination a page binds: what the page's controls are told of it.
struct ModulationDisplayEntry
{
    int32_t slot = 0;
    vst3::ParamID destinationId = kNoParamID;
    vst3::ParamID boundId = kNoParamID;
    vst3::Parameter* destination = nullptr;
    vst3::Parameter* bound = nullptr;
    vst3::Parameter* amount = nullptr;
    vst3::Parameter* output = nullptr;
    vst3::Parameter* bipolar = nullptr;
    vst3::Parameter* bypass = nullptr;
};

// The base of the product's page controllers: control tags are parameter indices of the "Global"
// module (full ids pass through unchanged), and a user edit is set on the controller and reported
// to the host at once. A control can also stand for the amount, bipolar switch or bypass of the
// mod slot that connects the selected modulation source to its parameter. Pages show value
// tooltips, hover help and the live modulation of their controls, take dropped modulation
// sources and open typed value entry and context menus from the editor's mouse hook.
class NorvaSubController : public VellSubController
{
public:
    // Editor parameters the pages share.
    static constexpr vst3::ParamID kSelectedModSourceID = 445000003;
    static constexpr vst3::ParamID kSelectedEnvID = 445000000;
    static constexpr vst3::ParamID kSelectedLFOID = 445000001;
    static constexpr vst3::ParamID kSelectedScalarCurveID = 445000002;
    static constexpr vst3::ParamID kProcessTimeoutID = 438000036;
    // The animation tick's interval while the controller finds the displays at rest.
    static constexpr uint32_t kRestingAnimationIntervalMs = 100;
    static constexpr int32_t kNumModSlots = 64;
    // Ticks a value tooltip stays after it was shown or refreshed.
    static constexpr int32_t kTooltipTicks = 10;
    // The view attribute that keeps a control's wheel step while an edit switched it off.
    static constexpr vgui::CViewAttributeID kWheelIncAttribute = vgui::makeAttributeID("WINC");
    // A view's help text as written in the description, and the toolkit's tooltip text.
    static constexpr vgui::CViewAttributeID kHelpTextAttribute = vgui::makeAttributeID("xftt");
    static constexpr vgui::CViewAttributeID kTooltipTextAttribute = vgui::kCViewTooltipAttribute;

    NorvaSubController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~NorvaSubController() override;

    // IControlListener and IController.
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;

    // VellSubController.
    void onAnimationTick() override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    vst3::ParamID getParamIdForTag(int32_t tag) override;
    double getModulatedValue(int32_t tag) override;
    int32_t getTagForParamId(vst3::ParamID id) override;
    // An edit the controller does not take (it holds no such value) still reaches the page's
    // controls.
    void setParamNormalized(int32_t tag, double normalized) override;
    // A control of kind 1, 2 or 3 stands for the amount, bipolar switch or bypass id of the last
    // slot that connects the selected source to its parameter (-1 without one).
    int32_t getTagForControl(vgui::CControl* control) override;

    // The page's own operations.
    virtual void showPopText(vgui::CControl* control);
    // The context menu of a bound control (the caller takes it over; null: none): modulation,
    // reset, MIDI learn, automation, locks, linking and macros.
    virtual vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                                 const vgui::CButtonState& buttons);
    // Fills the menu with the modulation sources grouped by kind; choosing one calls the function
    // with it.
    void createModSourceMenu(vgui::COptionMenu* menu, vst3::ParamID id, const std::set<int32_t>& ticked,
                             const std::set<int32_t>& disabled, const std::set<int32_t>& excluded,
                             std::function<void(int32_t)> function);
    // An entry ticked while the tag's parameter is not 0; without a function choosing it switches
    // the parameter over as one host gesture. Position -1 appends.
    vgui::CMenuItem* addToggleMenuItem(vgui::COptionMenu* menu, const std::string& title, int32_t tag,
                                       int32_t position, std::function<void()> function);
    // The locking and linking entries of the parameters shared across instances.
    void addParamLinkingMenuItems(vgui::COptionMenu* menu, vst3::ParamID id);
    // Host automation of an effect parameter through its bus's proxies, each an undo step.
    void mapFXParameterToProxy(vst3::ParamID id);
    void unmapFXParameterFromProxy(vst3::ParamID id);
    // "Title (value unit)" of a control's parameter.
    virtual std::string getParamHintText(vgui::CControl* control);
    // The id mod slots aim at for a control's parameter id, and back.
    virtual vst3::ParamID getModulationTargetId(vst3::ParamID id) { return id; }
    virtual vst3::ParamID getBoundIdForModulationTarget(vst3::ParamID id) { return id; }
    // Fills the value tooltip's lines for its parameter.
    virtual void showModulationRangeText();
    virtual void adjustTooltipValueText(std::string& text, vst3::ParamID id) {}
    virtual std::string transformHelpText(const std::string& text) { return text; }

    // A mouse-down on one of the page's views, from the editor's mouse hook.
    void onMouseEvent(vgui::MouseEvent& event, vgui::CFrame* frame, vgui::CView* view,
                      const vgui::CPoint& where);
    // What the typed value entry starts with (at most 63 bytes): a gain's bracketed part, else
    // the number before any bracketed tail.
    static std::string popTextValue(std::string valueText, bool gain);
    // Where the entry opens over a control (its rectangle in frame coordinates): centred on it,
    // kept inside the editor's 1190 x 740.
    static vgui::CRect popTextRect(const vgui::CRect& control);
    // The help text (true) or the tooltip text of a view; empty without one.
    static std::string getViewTextAttribute(vgui::CView* view, bool help);
    // Loads a dropped preset or installs a dropped pack; false on an error (shown as an alert).
    bool openFileOrInstallPack(const std::string& path);

    // IVellControlListener.
    bool getHoverText(vgui::CControl* control) override;
    bool acceptsModSourceDrag(vgui::CControl* control, vgui::DragEventData data) override;
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override
    {
        return onDragMove(view, data);
    }
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    bool showTooltip(vgui::CControl* control) override;

    // Value tooltips and help texts.
    void showParamTooltip(vst3::ParamID id, vgui::CControl* control);
    void prepareViewHelpText(vgui::CView* view);

    // Modulation assignment.
    virtual bool canModulateParam(int32_t source, vst3::ParamID id);
    void assignModSourceToTag(int32_t source, vst3::ParamID id);
    static void assignModSource(const DSPMessageSender* dsp, INorvaController* controller, int32_t source,
                                vst3::ParamID id, UndoManager* undo, bool transfer);
    static void applyModSourceAssignment(const DSPMessageSender* dsp, INorvaController* controller,
                                         int32_t source, vst3::ParamID id, int32_t destination, int32_t slot,
                                         bool transfer);
    // Restores the slots as they are now: sources, destination, parameters and custom curves.
    static std::function<void()> makeModMatrixRestoreLambda(INorvaController* controller,
                                                            const DSPMessageSender* dsp,
                                                            const std::vector<int32_t>& slots);
    void removeModulators(int32_t source, vst3::ParamID id);
    void toggleModSlotBypass(int32_t source, vst3::ParamID id);
    // Gives the slots from the source to the parameter another aux source (an undo step with
    // an undo manager).
    static void setModSlotAux(const DSPMessageSender* dsp, INorvaController* controller, UndoManager* undo,
                              int32_t source, vst3::ParamID id, int32_t aux);
    void showModSourceTab(vgui::DragEventData data);
    bool isModSourceInUse(int32_t macro) const;
    // The first LFO that no routed slot uses, or -1.
    int32_t findFirstUnassignedLFO() const;
    // Whether the source has a second (Y) dimension: an LFO's Y output, or an LFO of a path or
    // attractor type.
    bool isXYModSource(int32_t source) const;
    // Bakes the macros' present effect into their targets and deletes their modulation, as one
    // undo step.
    void consolidateMacros(const std::vector<int32_t>& macros);

    // Modulation display.
    void rebuildModulationDisplayList();
    void refreshModulationDisplay();
    // Run after each rebuild of the list; nothing in the base.
    virtual void modulationDisplayRebuilt() {}
    // Run at the tick after the processor reported a changed matrix (and after the page's views
    // were verified); nothing in the base.
    virtual void onModMatrixChanged() {}
    const std::vector<ModulationDisplayEntry>& getModulationDisplayList() const { return modDisplay_; }
    // The next tick rebuilds the modulation display.
    void invalidateModulationDisplay() { refreshMarker_ = -1; }

    INorvaController* getController() const { return controller_; }
    MyCToolTip* getTooltipView() const { return tooltip_; }
    vst3::ParamID getTooltipParamId() const { return tooltipParamId_; }
    int32_t getTooltipCountdown() const { return tooltipCountdown_; }
    vgui::CView* getBlackoutView() const { return blackout_; }
    // The selected modulation source (0 for none).
    int32_t getSelectedModSource() const;

protected:
    // The slots whose source is the given one (any for -1) and whose destination is the id.
    std::vector<int32_t> slotsOf(int32_t source, vst3::ParamID id) const;

    int32_t refreshMarker_ = -1;
    vst3::ParamID tooltipParamId_ = kNoParamID;
    int32_t tooltipCountdown_ = 0;
    MyCToolTip* tooltip_ = nullptr;
    INorvaController* controller_;
    NorvaController* norva_;
    ControllerContext* context_;
    const DSPMessageSender* sender_;
    UndoManager* undo_;
    vgui::CView* blackout_ = nullptr;
    vst3::Parameter* selectedSource_;
    std::vector<ModulationDisplayEntry> modDisplay_;
};

// A page bound to one module instance: tags are the module's parameter indices, 1000 to 1999 its
// type's editor parameters, anything else a full id.
class NorvaModuleSubController : public NorvaSubController
{
public:
    NorvaModuleSubController(vgui::IController* parent, INorvaController* controller, const char* moduleType,
                             int32_t moduleIndex, const vgui::UIDescription* description,
                             vgui::IRunLoopService* runLoop);

    vst3::ParamID getParamIdForTag(int32_t tag) override;
    // -1 for the editor's own parameters (ids from 400,000,000).
    int32_t getTagForParamId(vst3::ParamID id) override;

    // Shows another instance of the module: every bound control follows its parameter there.
    virtual void setModuleIndex(int32_t index);
    int32_t getModuleIndex() const { return moduleIndex_; }
    const char* getModuleType() const { return moduleType_; }
    // Steps a stepped parameter by `step` values, wrapping around; with `withEdit` as one host
    // gesture.
    void stepParameter(int32_t tag, float step, bool withEdit);

private:
    const char* moduleType_;
    int32_t moduleIndex_;
};

// The drop target of a control that takes modulation sources: it asks the control's page.
class ModSourceDropTarget : public vgui::IDropTarget
{
public:
    explicit ModSourceDropTarget(VellControlBase* control) : control_(control) {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::DragEventData data) override;
    void onDragLeave(vgui::DragEventData data) override {}
    bool onDrop(vgui::DragEventData data) override;

private:
    bool accepted_ = false;
    VellControlBase* control_;
};
