// The sub-controller of the lane area under a piano roll's note grid: it binds the ruler, the
// attribute lane, the automation lanes, the expression lane and the focus overlay to the clip the
// page shows, keeps them in step with the clip, shows the lane the clip's selected lane names,
// carries out the lanes' edits and records each drag as one undo step (none when it changed
// nothing). The clip player's and the arpeggiator's piano rolls each make their own flavour.
#pragma once

#include "source/GUI/PianoRoll/IAutomationLaneController.h"
#include "source/GUI/PianoRoll/PianoRollControllerBase.h"
#include "source/Modules/Clips/AutomationEvent.h"

#include "sdk/gui/dnd/DragAndDrop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AttributeLane;
class AutomationLane;
class AutomationLaneRuler;
class AutomationLaneTabContainer;
class HoverView;
class VellAdvancedOptionMenu;
class ExpressionLane;
class NoteGrid;
class PianoRollInfoText;

class AutomationLaneController : public IAutomationLaneController, public virtual PianoRollControllerBase
{
public:
    static constexpr const char* kFocusOverlayName = "AutomationLaneKeyboardFocusOverlay";

    AutomationLaneController();
    ~AutomationLaneController() override;

    // IAutomationLaneController.
    void offsetSelectedNoteAttributes(double delta) override;
    void paintNoteAttribute(double time, double value) override;
    void drawNoteAttributeLine(double startTime, double endTime, double startValue, double endValue,
                               double shownValue) override;
    void addExpressionEvent(size_t note, size_t position, double time, double value) override;
    void eraseExpressionEvent(size_t note, size_t point) override;
    void eraseSelectedExpressionEvents() override;
    void moveSelectedExpressionEvents(double timeDelta, double valueDelta) override;
    bool offsetExpressionEventCurve(size_t note, size_t point, double delta) override;
    int32_t addAutomationEvent(int32_t lane, size_t position, double time, double value) override;
    void drawAutomationStep(int32_t lane, double time, double value) override;
    void eraseAutomationEvent(int32_t lane, size_t point, bool inGesture) override;
    void performSelectionAction(int32_t action) override;
    void moveSelectedAutomationEvents(int32_t lane, double timeDelta, double valueDelta) override;
    bool offsetAutomationEventCurve(int32_t lane, size_t point, double delta) override;
    void showValueText(const Lane& lane, double value) override;
    double getAttributeDisplayValue(int32_t attribute, double value) override;
    double getAttributeMinimum(int32_t attribute) override;
    std::string getLaneName(const Lane& lane) override;
    void prepareMacroAutomationView(ControllerClipBase&) override {}

    // The value text of a lane (as `showValueText` shows it).
    virtual std::string valueText(const Lane& lane, double value);

    // IPianoRollController: the lasso of the note grid over the lanes of the selected kind.
    void lassoLanes(double x, double width, double y, double height) override;
    void lassoNoteGrid(double, double, double, double) override {}

    // NorvaSubController.
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void viewTookFocus(vgui::CView* view) override;
    void viewLostFocus(vgui::CView* view) override;
    void onViewWillDelete(vgui::CView* view) override;

    // The context menus of a lane tab, an automation lane and the expression lane.
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    // Refills the add-lane menu before it opens.
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool getHoverText(vgui::CControl* control) override;
    void viewAttached(vgui::CView* view) override;

    // The tab strip: one tab per lane the clip selects or has data on, then the add-lane menu.
    void rebuildLaneTabs();
    bool isLaneTabShown(const Lane& lane) const;
    // Splits the strip's parent between the note grid and the lanes: the lanes take `fraction` of
    // half its height less the strip.
    void layoutLanes(double fraction);
    // The lanes named for the macros, one above the other from the note grid's top down to
    // `bottom` (the parent's coordinates).
    void stackMacroLanes(vgui::CViewContainer& parent, double bottom);
    PianoRollInfoText* findInfoText();
    NoteGrid* findNoteGrid();
    // The read-out box: the value of the point or note under the mouse, else the time
    // selection's text.
    void refreshInfoText();

    // "Clear All on This Tab": the lane emptied over the whole clip as one undo step.
    void clearLane(ControllerClipBase& clip, const Lane& lane);
    // The expression lane's "Reset": its selected points back on the lane's baseline, as one
    // undo step.
    void resetSelectedExpressionEvents();
    // The controller number a lane exports under: the lane id, or a macro's learned controller;
    // -1 when the lane exports nothing (transpose, key, scale, an unassigned macro).
    int32_t exportTarget(int32_t lane) const;
    // The tab's lane written as a MIDI file in the renders folder, as a file package; the
    // in-process payload for a tab that exports nothing; null after an alert.
    vgui::SharedPointer<vgui::IDataPackage> makeLaneDragData(int position);
    // "Export MIDI...": the save dialog, then the lane written to the chosen path.
    void exportLaneToMidiFile(ControllerClipBase& clip, int32_t lane);
    // The 16 bytes of a tab dragged inside the strip, and the lane they carry when they are this
    // controller's.
    std::vector<uint8_t> lanePayload(const Lane& lane) const;
    std::optional<Lane> laneOfPayload(vgui::IDataPackage* package) const;
    // The names the purge after a drag-out takes (the lane exports only).
    static constexpr const char* kLaneExportPatterns[] = {"* - CC[0-9]*.mid", "* - AT.mid", "* - PB.mid"};

    AutomationLaneTabContainer* getTabStrip() const { return tabStrip_; }
    VellAdvancedOptionMenu* getAddLaneMenu() const { return addLaneMenu_; }
    HoverView* getHoverView() const { return hoverView_; }
    AutomationLaneRuler* getRuler() const { return ruler_; }
    AttributeLane* getAttributeLane() const { return attributeLane_; }
    const std::vector<AutomationLane*>& getAutomationLanes() const { return automationLanes_; }
    const std::vector<AutomationLane*>& getMacroLanes() const { return macroLanes_; }
    ExpressionLane* getExpressionLane() const { return expressionLane_; }
    vgui::CView* getFocusOverlay() const { return focusOverlay_; }

protected:
    // Called by the flavours once the page base is built.
    void startListening();
    // The macro lanes are shown (the page's parameter is exactly 1).
    bool macroLanesShown();
    // Gives every lane view and the ruler the clip, and shows its selected lane.
    void bindClip(ControllerClipBase* clip);
    // The lane views' ids and visibility follow the clip's selected lane.
    void applySelectedLane(ControllerClipBase& clip, bool visibility);
    // The add-lane menu's submenu by title; null when missing.
    vgui::COptionMenu* addLaneSubmenu(vgui::COptionMenu* menu, const char* title) const;
    // Adds an entry that selects the lane, disabled while its tab is shown.
    void addLaneEntry(vgui::COptionMenu* menu, const std::string& title, const Lane& lane);
    // The live recording clip (the clip player's), shown by the lanes while recording.
    virtual ControllerClipBase* liveRecordingClip() { return nullptr; }
    void redrawLanes(bool attribute, bool automation, bool expression);

private:
    struct Gesture
    {
        // Initial values of the dragged points or notes (or the curve), and times of the points.
        std::vector<double> times;
        std::vector<double> values;
        std::vector<size_t> touchedNotes;
        std::vector<std::pair<std::shared_ptr<MidiNote>, size_t>> addedExpressionPoints;
        std::vector<size_t> addedAutomationPoints;
        // The lane as it was (none: the lane did not exist) and its selected indices.
        std::optional<AutomationPoints> laneBefore;
        std::vector<int64_t> selectedBefore;
        int32_t lane = -1;
        int32_t mode = 0;
        int64_t note = -1;
        int64_t point = -1;
        void clear() { *this = Gesture{}; }
    };

    void beginAttributeEdit(ControllerClipBase& clip, int32_t mode);
    void endAttributeEdit(ControllerClipBase& clip);
    void beginAutomationEdit(ControllerClipBase& clip, const AutomationLane& lane);
    void endAutomationEdit(ControllerClipBase& clip);
    void beginExpressionEdit(ControllerClipBase& clip, const ExpressionLane& lane);
    void endExpressionEdit(ControllerClipBase& clip);
    // Writes one note attribute, held to minimum..1, remembering the note's old value once.
    void writeAttribute(ControllerClipBase& clip, const MidiNote& note, int32_t attribute, double value,
                        bool remember);
    int32_t selectedExpression(const ControllerClipBase& clip) const;
    int32_t selectedAttribute(const ControllerClipBase& clip) const;
    // Records a step already applied (`perform` does it again, `undo` takes it back).
    void recordStep(std::function<void()> perform, std::function<void()> undo);
    // Performs a step once with the history busy and records it.
    void performStep(std::function<void()> perform, std::function<void()> undo);
    void bindTabStrip(AutomationLaneTabContainer* strip);
    void addTabView(const Lane& lane, vgui::CRect& rect, const Lane& selected);
    // Every tab on while it stands for the selected lane.
    void updateTabValues();
    // Moves a tab of the current clip's list from one position to another (change 11).
    void moveLaneTab(int from, int to);

    AutomationLaneRuler* ruler_ = nullptr;
    AttributeLane* attributeLane_ = nullptr;
    std::vector<AutomationLane*> automationLanes_;
    // The lanes named "Macro1" .. "Macro8", fixed to the macro lanes 130 .. 137.
    std::vector<AutomationLane*> macroLanes_;
    ExpressionLane* expressionLane_ = nullptr;
    AutomationLaneTabContainer* tabStrip_ = nullptr;
    VellAdvancedOptionMenu* addLaneMenu_ = nullptr;
    HoverView* hoverView_ = nullptr;
    PianoRollInfoText* infoText_ = nullptr;
    NoteGrid* noteGrid_ = nullptr;
    vgui::CView* focusOverlay_ = nullptr;
    double lastPlayPosition_ = -1.0;
    Gesture gesture_;
};
