#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/views/IViewListener.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class OscTypeController;
class OscController;
class UnisonOverview;
class VellAdvancedOptionMenu;
class VellKickButton;
class VellOnOffButton;

// The page of one oscillator slot (0..2 the main oscillators A to C, 3 the noise and 4 the sub
// oscillator): its common controls and menus, the routing buttons, the type switch with undo, the
// type pages it makes by name and keeps, the unison overview, and the whole-oscillator moves:
// copy and paste through the controller's module clipboard, "Copy to", "Init Module" and header
// drags that swap or copy two oscillators, each one undo step.
class OscController : public NorvaModuleSubController,
                      public vgui::IViewEventListener,
                      public VellOptionMenu::MouseWheelHandler
{
public:
    // "Oscillator" parameter indices.
    enum Param : int32_t
    {
        kParamEnable = 0,
        kParamVolume = 1,
        kParamPitchTrack = 9,
        kParamStart = 10,
        kParamEnd = 11,
        kParamReverse = 12,
        kParamScanRate = 13,
        kParamScanBPMRate = 14,
        kParamScanKeyTrack = 15,
        kParamPosition = 16,
        kParamLoopStart = 17,
        kParamLoopEnd = 18,
        kParamLoopCrossfade = 19,
        kParamLoopMode = 20,
        kParamLoopStartLink = 21,
        kParamUnison = 24,
        kParamDetune = 26,
        kParamDetuneWid = 27,
        kParamUnisonSpan = 29,
        kParamType = 33,
        kParamPitchMode = 34,
        kParamPitchSource = 35,
        kParamPitchRatioModMode = 36,
        kParamDetuneMode = 43,
        kParamUnisonSpanBipolar = 46,
        kParamPitchBendTrack = 51,
        kParamLinkLoopLength = 52,
        kParamLoopEndsAtRelease = 53,
        kParamManualPositionMode = 54,
        kParamWrapPosition = 55,
        kParamScanBPMDivide = 56,
        kParamScanRange = 57,
        kParamScanTempoLock = 58,
    };
    // The oscillator editor parameters (tags 1000 + n).
    static constexpr int32_t kFilter1OnTag = 1000;
    static constexpr int32_t kFilter2OnTag = 1001;
    static constexpr int32_t kDirectOutTag = 1002;
    static constexpr int32_t kOpenUnisonSettingsTag = 1003;
    static constexpr vst3::ParamID kSelectedFilterID = 410000000;
    static constexpr int32_t kRoutingDestFilter = 0;
    static constexpr int32_t kRoutingDestMaster = 1;
    static constexpr int32_t kRoutingDestDirect = 2;
    static constexpr double kContainerHeight = 318.;
    static constexpr int32_t kNumLoopModes = 5;
    // Mouse travel that starts a header drag.
    static constexpr double kDragThreshold = 4.;
    static constexpr const char* kModuleLetters = "ABCNS";
    // The main oscillators' headers share one bitmap, one header this wide each.
    static constexpr double kHeaderOffset = 270.;

    OscController(vgui::IController* parent, INorvaController* controller,
                  const vgui::UIDescription* description, vgui::IRunLoopService* runLoop, int32_t index);
    ~OscController() override;

    // Framework.
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void onViewWillDelete(vgui::CView* view) override;
    // On the sample type the loop markers are snapped by the sample view and kept within start..end.
    void setParamNormalized(int32_t tag, double normalized) override;
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;
    std::string getParamTitle(int32_t tag) override;
    std::string transformHelpText(const std::string& text) override { return substituteModuleLetter(text); }
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    bool onOptionMenuWheel(VellOptionMenu* menu, int32_t direction) override;
    // Drags over the header, the disabled overlay and the oscillator container.
    vgui::DragOperation onDragEnter(vgui::CView* view, vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::CView* view, vgui::DragEventData data) override;
    void onDragLeave(vgui::CView* view, vgui::DragEventData data) override;
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // The header's mouse: a drag of the oscillator starts here.
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override;

    // Every '?' replaced by the slot's letter.
    std::string substituteModuleLetter(std::string text) const;

    int32_t getOscType();
    void setOscType(int32_t type);
    double getRoutingDest();
    double getFilterBalance();
    void setRoutingParam(int32_t n, double normalized);
    void setRoutingDest(double plain);
    void updateRoutingButtons();
    void updateUnisonOverview();
    void updateScanControls();
    void toggleRelativeLoop();
    void toggleLinkLoopLength();

    // Runs the action as one undo step that restores the oscillator (and all mod slots when
    // asked); without the processor's snapshot the action runs and nothing is recorded.
    void withUndo(int32_t index, bool withModMatrix, std::function<void()> action);
    // What pasting a copy of oscillator source does to a destination oscillator, as it is now.
    static std::function<void(int32_t)> makeClipboardLambda(INorvaController* controller,
                                                            const DSPMessageSender* sender, int32_t source,
                                                            bool withMods);
    void setClipboardLambda(bool withMods);
    void paste();
    void initModule();
    void copyNoiseTo(int32_t destination);
    // The oscillator index of a header drag's source id (49..51 A to C, 20 noise, 52 sub), or -1.
    static int32_t oscIndexOfDragSource(int32_t source);
    static int32_t dragSourceOfOsc(int32_t index);

    OscTypeController* getTypePage(int32_t type) const;
    vgui::CViewContainer* getOscContainer() const { return oscContainer_; }
    UnisonOverview* getUnisonOverview() const { return unisonOverview_; }
    int32_t getPreviousRoutingDest() const { return previousRoutingDest_; }

private:
    vst3::ParamID routingParamId(int32_t n) const;
    // Sample start and end, loop start and end (normalized).
    struct LoopMarkers
    {
        double start, end, loopStart, loopEnd;
    };
    LoopMarkers readLoopMarkers();
    // The header's picture for a drag, at the frame's zoom (null without the description's art).
    vgui::SharedPointer<vgui::CBitmap> headerImage(vgui::CView* view);
    void applyEnableToOverlay();
    bool isSampleKind();
    bool isManualKind();
    void pressFilterButton(int32_t tag, float value);
    void pressDirectOut(float value);
    void addPitchItems(vgui::COptionMenu* menu, int32_t tag);
    void addHeaderItems(vgui::COptionMenu* menu);
    void addSpectralPhaseItems(vgui::COptionMenu* menu, int32_t position);
    void fillLoopModeMenu(vgui::COptionMenu* menu);
    void setPlainWithEdit(int32_t tag, double plain);
    void setNormalizedWithEdit(int32_t tag, double normalized);
    // Whether oscillator `other` (0..2) takes its pitch, directly or over one more step, from
    // this one.
    bool pitchFollows(int32_t other);

    vgui::IRunLoopService* runLoop_;
    std::array<vst3::IPtr<OscTypeController>, kNumOscTypes> typePages_{};
    vgui::CViewContainer* oscContainer_ = nullptr;
    VellKickButton* disabledOverlay_ = nullptr;
    VellOnOffButton* filterRouteButton_ = nullptr;
    VellAdvancedOptionMenu* loopModeMenu_ = nullptr;
    vgui::CControl* loopStartControl_ = nullptr;
    vgui::CControl* loopEndControl_ = nullptr;
    UnisonOverview* unisonOverview_ = nullptr;
    vgui::CViewContainer* unisonSettings_ = nullptr;
    VellAdvancedOptionMenu* pitchSourceMenu_ = nullptr;
    vgui::CControl* scanRateKnob_ = nullptr;
    vgui::CControl* scanBPMRateKnob_ = nullptr;
    vgui::CControl* positionControl_ = nullptr;
    vgui::CTextLabel* positionCaption_ = nullptr;
    vgui::CTextLabel* scanCaption_ = nullptr;
    int32_t previousRoutingDest_ = kRoutingDestMaster;
    vgui::CPoint dragStart_;
    std::vector<vgui::CView*> eventViews_;
};

// The oscillator container's drop target: drags of files enter and leave the page first (which
// hides the disabled overlay over content of the type), then the container's own target, whose
// answers count.
class OscViewContainerDropTarget : public vgui::IDropTarget
{
public:
    OscViewContainerDropTarget(vgui::CView* container, IVellControlListener* page,
                               vgui::SharedPointer<vgui::IDropTarget> wrapped)
        : container_(container), page_(page), wrapped_(std::move(wrapped))
    {}

    vgui::DragOperation onDragEnter(vgui::DragEventData data) override;
    vgui::DragOperation onDragMove(vgui::DragEventData data) override;
    void onDragLeave(vgui::DragEventData data) override;
    bool onDrop(vgui::DragEventData data) override;

private:
    vgui::CView* container_;
    IVellControlListener* page_;
    vgui::SharedPointer<vgui::IDropTarget> wrapped_;
};
