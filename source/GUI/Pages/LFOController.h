// The page of one of the ten LFOs: binds the LFO's controls, shows its shape in the view of its
// type (the point curve, the path, the chaos or the sample-and-hold graph) and keeps that view in
// step with the processor. Drawing in the curve or the path view sends the shape to the processor
// and records every finished edit as one undo step; the page's menus load, save, flip and
// randomise shapes, and points of the shape can be moved by the 16 LFO point-modulation buses.
#pragma once

#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/QueuedMessage.h"
#include "source/GUI/NorvaSubController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChaosGraph;
class ControllerLFOPointModAssignments;
class DraggableParamDisplay;
class LFODisplay;
class LFOPathDisplay;
struct LFOLiveState;
class MenuData;
class SNHGraph;
class VectorKnob;
class VellAdvancedOptionMenu;
class VellOptionMenu;

class LFOController : public NorvaModuleSubController
{
public:
    // The LFO module's parameters, by index (the page's tags).
    enum Tag : int32_t
    {
        kParamRate = 0,
        kParamSmooth = 1,
        kParamRise = 2,
        kParamDelay = 3,
        kParamPhase = 4,
        kParamMode = 5,
        kParamBeatSync = 6,
        kParamDotted = 8,
        kParamTriplets = 9,
        kParamGridX = 10,
        kParamGridY = 11,
        kParamType = 13,
        kParamDirection = 14,
        kParamRate10x = 17,
        kParamSwing = 18,
        kParamDefaultMode = 19,
        kParamPhaseSnap = 20,
    };
    // The editor's own parameters of the modulation-source pages.
    static constexpr int32_t kSelectedLFOTag = 445000001;
    static constexpr int32_t kSelectedModSourceTag = 445000003;
    static constexpr int32_t kShapeMenuTag = 445000031;
    static constexpr int32_t kLeftClickToolTag = 445000042;
    static constexpr int32_t kSelectedLFOTypeTag = 445000043;
    static constexpr int32_t kSNHZoomTag = 445000044;
    static constexpr int32_t kPathIsOpenTag = 445000045;
    static constexpr int32_t kShapeRockerTag = 445000046;
    static constexpr int32_t kEditorOpenTag = 445000048;
    static constexpr int32_t kEditorCloseTag = 445000049;
    static constexpr vst3::ParamID kTimeScaleID = 115000059;
    static constexpr vst3::ParamID kTimeScaleSnapID = 115000060;
    // The display's pseudo tags of an inserted and a removed point.
    static constexpr int32_t kPointInsertedTag = -1000;
    static constexpr int32_t kPointRemovedTag = -1001;
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumBuses = 16;
    // Bus b is the modulation destination 108,000,000 + 1,000 × b.
    static constexpr vst3::ParamID kFirstBusID = 108000000;
    static constexpr int32_t kPhaseMarkerFrames = 30;
    // LFO types and modes.
    static constexpr int32_t kTypeCurve = 0;
    static constexpr int32_t kTypePath = 1;
    static constexpr int32_t kModeFree = 0;
    static constexpr int32_t kModeRetrig = 1;
    static constexpr int32_t kModeEnvelope = 2;
    // Targets of a point-modulation assignment.
    static constexpr int32_t kTargetX = 0;
    static constexpr int32_t kTargetY = 1;
    static constexpr int32_t kTargetCurve = 2;

    LFOController(vgui::IController* parent, INorvaController* controller,
                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~LFOController() override;

    // Shows another of the ten LFOs.
    void setModuleIndex(int32_t lfo) override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    // The page's own name inside its templates (the views of each LFO type) names this page.
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void notify(const VstMessage& message) override;
    void animate() override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    void refreshPointModBuses();
    std::string getParamHintText(vgui::CControl* control) override;
    bool showTooltip(vgui::CControl* control) override;

    // Edits (LFOShapeEdits.cpp).
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // Loads a shape (curve type) or path (path type) file as one undo step; undo loads the
    // previous file again, or the shape as it was when no file was selected.
    void loadDataFromFile(const std::string& path, const std::string& previousPath);
    // The curve of the first notes of a MIDI file as one undo step; an alert when it fails.
    void loadCurveDataFromMidiFile(const std::string& path);

    // Menus (LFOMenus.cpp).
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* selectedMenu,
                                    int32_t index) override;
    void flipLFO(bool horizontal);
    void setLoopbackPoint(int32_t point);
    void setShapeToDefault();
    void makeRandomShape(bool flat);
    void loadWavetableIntoLFO(int32_t oscillator);
    // The save entries' work once a file was chosen.
    void saveShapeAs(const std::string& path);
    void savePathAs(const std::string& path);

    // Point-modulation buses (LFOPointModBuses.cpp).
    void getUsedLFOBuses(std::array<bool, kNumBuses>& used, bool includeAssignments);
    vgui::SharedPointer<VellOptionMenu>
    createLFOBusMenu(int32_t target, const std::array<bool, kNumBuses>& used, std::vector<int32_t> points,
                     const std::vector<LFOPointModAssignment>& existing, bool& anyAssigned);
    void makeBusAndAssignPoints(int32_t bus, int32_t source, int32_t target,
                                const std::vector<int32_t>& points);
    void addPointsToBus(int32_t bus, int32_t target, const std::vector<int32_t>& points);
    void removePointsFromBus(int32_t bus, int32_t target, const std::vector<int32_t>& points);
    void removeAllModulations(const std::vector<int32_t>& points, const std::vector<int32_t>& curves);
    static void removeBusModulations(const DSPMessageSender* dsp, INorvaController* controller, int32_t bus);

    // State read by the large editor and by tests.
    int32_t getLFOType() const { return lfoType_; }
    LFODisplay* getDisplay() const { return display_; }
    LFOPathDisplay* getPathDisplay() const { return pathDisplay_; }
    ChaosGraph* getChaosGraph() const { return chaosGraph_; }
    SNHGraph* getSNHGraph() const { return snhGraph_; }
    VellAdvancedOptionMenu* getShapeMenu() const { return shapeMenu_; }
    int32_t getPhaseMarkerCountdown() const { return phaseMarkerCountdown_; }
    bool getDisplayNeedsRefresh() const { return displayNeedsRefresh_; }
    int32_t getTimeScalePercent() const { return timeScalePercent_; }
    const LFOPathData& getShownPath() const { return shownPath_; }
    // The mode parameter's plain value rounded, 0..2.
    int32_t getLFOMode();
    // The shape name (curve type) or path name (path type) of the shown LFO.
    std::string& shapeName(int32_t type);
    // The controller's path of the shown LFO.
    LFOPathData& controllerPath();
    // The processor's curve of the shown LFO (null before the connection).
    const LFOCurveData* processorCurve() const;

private:
    // The file list of the type (shapes for the curve, paths for the path type), else null.
    MenuData* fileListFor(int32_t type) const;
    void joinFileLists(int32_t lfo);
    void leaveFileLists(int32_t lfo);
    // Calls onParameterChanged with the tag's current value (nothing without its parameter).
    void refreshTag(int32_t tag);
    // The newest live state of the display voice's LFO of this page (null before the connection).
    const LFOLiveState* takeLiveState() const;
    // The chaos graph (for the attractor types) and the sample-and-hold graph follow the state.
    void feedGraphs(const LFOLiveState& live);
    void setRateControlSteps();
    void updateSmoothingPreview();
    void showPhaseMarker(double value);
    void setRateSuffix();
    void modeFollowsType();
    void setModePlain(int32_t mode);
    void setGrid(int32_t tag, double plain);
    // The page's assignments of this LFO and type, and their positions in the store.
    std::vector<LFOPointModAssignment> ownAssignments() const;
    ControllerLFOPointModAssignments* pointMods() const;
    // A function that writes a name into the shape or path name of an LFO and selects the file.
    std::function<void()> makeNamePart(int32_t type, const std::string& relativePath,
                                       const std::string& name);
    // Sends a curve or a path of the shown LFO.
    void sendCurve(const LFOCurveData& curve) const;
    void sendPath(const LFOPathData& path) const;
    // Performs once with the history busy and records the step.
    void performAndAdd(std::function<void()> perform, std::function<void()> undo);
    void beginPointModEdit();
    void pointInserted(int32_t k);
    void pointRemoved(int32_t k);
    void finishShapeEdit(vgui::CControl* control);
    bool snapPhase(vgui::CControl* control);
    // Name, rescan and selection after a file of the type was written.
    void adoptSavedFile(int32_t type, const std::string& path);

    // Points at the page while it lives; entries of menus that outlive the page hold it.
    std::shared_ptr<LFOController*> lifeToken_ = std::make_shared<LFOController*>(this);
    int32_t lfoType_ = -1;
    VellAdvancedOptionMenu* shapeMenu_ = nullptr;
    std::string shapeMenuTitle_;
    VellAdvancedOptionMenu* snhZoomMenu_ = nullptr;
    LFODisplay* display_ = nullptr;
    LFOPathDisplay* pathDisplay_ = nullptr;
    ChaosGraph* chaosGraph_ = nullptr;
    SNHGraph* snhGraph_ = nullptr;
    VectorKnob* rateKnob_ = nullptr;
    DraggableParamDisplay* rateDisplay_ = nullptr;
    vgui::CView* envModeBlackout_ = nullptr;
    vgui::CView* anchorBlackout_ = nullptr;
    bool displayNeedsRefresh_ = false;
    LFOCurveData curveBackup_;
    LFOPathData shownPath_;
    LFOPathData pathBackup_;
    std::string oldSelectedPath_;
    std::string oldShapeName_;
    // The name an edit of the shape leaves ("Default" after the default shape).
    const char* editEndName_ = "Custom";
    std::vector<LFOPointModAssignment> shownPathAssignments_;
    std::array<double, kNumBuses> busValues_{};
    bool pointModEditOpen_ = false;
    std::vector<LFOPointModAssignment> oldAssignments_;
    std::vector<int32_t> clearedBuses_;
    std::function<void()> modMatrixRestore_;
    int32_t phaseMarkerCountdown_ = 0;
    int32_t timeScalePercent_ = 100;
    bool beatSync_ = false;
    bool dotted_ = false;
    bool triplets_ = false;
    bool timeScaleSnap_ = false;
    double rateValue_ = 0.5;
    double timeScaleValue_ = 0.5;
    double smoothValue_ = 0.;
};
